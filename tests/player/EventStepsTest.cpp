// Steps between status events from positions that do not lie on an event:
// back goes to the event before once the position is within half a second
// after one, so that repeated steps go on back.

#include "player/EventSteps.h"
#include "recording/EventList.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

TEST(EventSteps, StepFromPositionsBetweenAndJustAfterEvents)
{
    EventList events;
    for (double t : {1.0, 5.0, 9.25})
        events.append(t, QStringLiteral("e"));
    const struct {
        int positionMs;
        std::optional<int> next;
        std::optional<int> previous;
    } rows[] = {
        { 0, 1000, std::nullopt },
        { 700, 1000, std::nullopt },   // before the first: nothing back
        { 1300, 5000, std::nullopt },  // just after the first: no step back onto it
        { 1600, 5000, 1000 },          // more than half a second after it
        { 5001, 9250, 1000 },          // a millisecond past an event skips it back
        { 5499, 9250, 1000 },
        { 5501, 9250, 5000 },
        { 9250, std::nullopt, 5000 },  // on the last: nothing further
        { 12000, std::nullopt, 9250 },
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.positionMs);
        EXPECT_EQ(EventSteps::next(events, r.positionMs), r.next);
        EXPECT_EQ(EventSteps::previous(events, r.positionMs), r.previous);
    }
}

} // namespace
