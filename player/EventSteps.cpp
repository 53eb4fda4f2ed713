/*
 * Finds the event to step to from a position in milliseconds, relying on a list in time order.
 */
#include "EventSteps.h"

#include "recording/EventList.h"

#include <cmath>

namespace EventSteps {

std::optional<int> next(const EventList& events, int positionMs)
{
    const double now = positionMs / 1000.0;
    // Half a millisecond of slack: from 1234, an event at 1.2344 counts as reached.
    for (const EventData& e : events.events())
        if (e.time > now + 0.0005)
            return int(std::llround(e.time * 1000));
    return std::nullopt;
}

std::optional<int> previous(const EventList& events, int positionMs)
{
    const double now = positionMs / 1000.0;
    const QList<EventData>& list = events.events();
    // From 10300, an event at 10.0 is too near and an earlier one is taken.
    for (auto e = list.crbegin(); e != list.crend(); ++e)
        if (e->time < now - 0.5)
            return int(std::llround(e->time * 1000));
    return std::nullopt;
}

} // namespace EventSteps
