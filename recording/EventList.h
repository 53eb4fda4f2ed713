#pragma once

#include "EventData.h"

#include <QList>

// A recording's status events in the order they arrived (a recording
// writes them in time order). An event at exactly the time of the
// previous one is merged into it, the texts joined by a line feed.
//
// Threads: the thread that decodes the recording (the GUI thread) only.
class EventList {
public:
    void append(double time, const QString& text);
    // For a recording whose parts arrive by more than one transfer: the
    // event goes in its place by time, and one the list holds already (the
    // same time, its text among that event's lines) is dropped, since two
    // transfers may both read the pages where they meet. False when
    // dropped.
    bool merge(double time, const QString& text);

    const QList<EventData>& events() const { return m_events; }
    qsizetype size() const { return m_events.size(); }
    bool isEmpty() const { return m_events.isEmpty(); }
    const EventData& at(qsizetype i) const { return m_events.at(i); }

private:
    QList<EventData> m_events;
};
