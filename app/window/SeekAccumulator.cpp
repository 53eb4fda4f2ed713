/*
 * Sums seek steps and emits the total when a restarted single-shot timer runs out.
 */
#include "app/window/SeekAccumulator.h"

#include <algorithm>
#include <climits>

SeekAccumulator::SeekAccumulator(QObject* parent)
    : QObject(parent)
{
    m_quiet.setSingleShot(true);
    m_quiet.setInterval(QuietMs);
    connect(&m_quiet, &QTimer::timeout, this, &SeekAccumulator::flush);
}

void SeekAccumulator::add(int deltaMs)
{
    m_pending = int(std::clamp<qint64>(qint64(m_pending) + deltaMs, INT_MIN, INT_MAX));
    m_quiet.start();
}

void SeekAccumulator::flush()
{
    const int sum = m_pending;
    // Cleared before the emit, so a slot calling add starts a new sum.
    m_pending = 0;
    if (sum != 0)
        emit seek(sum);
}
