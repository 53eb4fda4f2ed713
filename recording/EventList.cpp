/*
 * Keeps the events sorted by time with one entry per timestamp: append relies on its caller for
 * the order and compares only with the last entry, while merge finds the place by binary search.
 */
#include "EventList.h"

#include <QtDebug>

#include <algorithm>

void EventList::append(double time, const QString& text)
{
    if (!m_events.isEmpty() && m_events.last().time == time) {
        qWarning("Appending event data with same timestamp");
        m_events.last().text += QLatin1Char('\n') + text;
        return;
    }
    m_events.append(EventData {time, text});
}

bool EventList::merge(double time, const QString& text)
{
    auto at = std::lower_bound(m_events.begin(), m_events.end(), time,
                               [](const EventData& e, double t) { return e.time < t; });
    if (at != m_events.end() && at->time == time) {
        // Whole lines are compared, so "Hold" is still added beside "Hold on".
        if (at->text.split(QLatin1Char('\n')).contains(text))
            return false;
        at->text += QLatin1Char('\n') + text;
        return true;
    }
    m_events.insert(at, EventData {time, text});
    return true;
}
