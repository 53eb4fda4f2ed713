/*
 * Compares a new event's time only with the last entry's, so an equal time further back still gets
 * its own entry.
 */
#include "EventList.h"

#include <QtDebug>

void EventList::append(double time, const QString& text)
{
    if (!m_events.isEmpty() && m_events.last().time == time) {
        qWarning("Appending event data with same timestamp");
        m_events.last().text += QLatin1Char('\n') + text;
        return;
    }
    m_events.append(EventData {time, text});
}
