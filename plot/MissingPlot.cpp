/*
 * Shades the stretches of time for which a leg has no samples and gives them a tooltip. Drawing
 * walks the visible samples, jumping over held runs and filling each hole, while the hit test and
 * the tooltip ask holds() about a single time. Both take their limit from end(), so they agree on
 * where shading stops.
 */
#include "MissingPlot.h"

#include "Graph.h"

#include "recording/PcmStore.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

MissingPlot::MissingPlot(const QString& name, std::shared_ptr<const PcmStore> leg, double bottom, double top)
    : Plot(name)
    , m_leg(std::move(leg))
    , m_bottom(bottom)
    , m_top(top)
{
    setColour(QColor(0x80, 0x80, 0x80, 0x40));
}

MissingPlot::~MissingPlot() = default;

void MissingPlot::draw(double fromX, double toX, double, double, double xStep, QPainter* painter)
{
    const double rate = PcmStore::SampleRate;
    const uint64_t stored = m_leg->sampleCount();
    const double end = this->end();
    // Clamped at zero before the cast, as converting a negative double to an unsigned integer is
    // undefined.
    const uint64_t stop = uint64_t(std::max(0.0, std::min(toX, end)) * rate);
    uint64_t at = uint64_t(std::max(0.0, fromX) * rate);
    painter->save();
    painter->setPen(Qt::NoPen);
    painter->setBrush(colour());
    while (at < stop) {
        const uint64_t held = m_leg->heldEnd(at);
        if (held > at) {
            at = held;
            continue;
        }
        // Past the last stored sample the rest of the view is one hole; before it, at + 1
        // guarantees that the loop advances.
        const uint64_t next = at < stored ? std::max(m_leg->nextHeld(at), at + 1) : stop;
        const uint64_t holeEnd = std::min(next, stop);
        // At least a pixel wide, so that a short hole still shows.
        const double x0 = double(at) / rate;
        const double x1 = std::max(double(holeEnd) / rate, x0 + xStep);
        painter->drawRect(QRectF(QPointF(x0, m_bottom), QPointF(x1, m_top)));
        at = holeEnd;
    }
    painter->restore();
}

double MissingPlot::end() const
{
    // Without a graph the leg's own length is the limit, even when shading past the end is on.
    return m_pastEnd && graph() ? graph()->maxDomain() : double(m_leg->sampleCount()) / PcmStore::SampleRate;
}

bool MissingPlot::holds(double seconds) const
{
    // Written negated so that NaN, like a negative time, counts as held and gets no tooltip.
    if (!(seconds >= 0))
        return true;
    const uint64_t at = uint64_t(seconds * PcmStore::SampleRate);
    return m_leg->heldEnd(at) > at || seconds >= end();
}

bool MissingPlot::hitTest(const QRectF& area, QPointF* where)
{
    const QPointF c = area.center();
    if (holds(c.x()) || c.y() < m_bottom || c.y() > m_top)
        return false;
    if (where)
        *where = c;
    return true;
}

QString MissingPlot::tooltip(double x, double)
{
    return holds(x) ? QString() : QStringLiteral("Not downloaded yet");
}

quint64 MissingPlot::revision(double* extent) const
{
    // As the leg's own view: a hole filled is a change before the end.
    if (extent)
        *extent = double(m_leg->lastWriteEnd()) / PcmStore::SampleRate;
    return m_leg->revision();
}
