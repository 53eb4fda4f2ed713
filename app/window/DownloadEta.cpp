#include "DownloadEta.h"

#include <algorithm>

void DownloadEta::add(int percent, qint64 ms)
{
    // A transfer that starts over (a new item, a reload) starts the count.
    if (!m_samples.empty() && (percent < m_samples.back().percent || ms < m_samples.back().ms))
        m_samples.clear();
    if (!m_samples.empty() && m_samples.back().percent == percent)
        return;
    m_samples.push_back({ms, percent});
    while (m_samples.size() > 2 && ms - m_samples[1].ms >= windowMs)
        m_samples.pop_front();
}

double DownloadEta::secondsLeft(qint64 ms) const
{
    if (m_samples.size() < 2)
        return -1;
    const Sample& first = m_samples.front();
    const Sample& last = m_samples.back();
    // Measured up to now: a stall since the last point slows the rate.
    const qint64 span = std::max(ms, last.ms) - first.ms;
    const int moved = last.percent - first.percent;
    if (span < 1000 || moved < 1 || last.percent >= 100)
        return -1;
    const double perSecond = moved * 1000.0 / double(span);
    return (100 - last.percent) / perSecond;
}
