#pragma once

#include <optional>

class EventList;

// Where the steps between a recording's status events go from a play
// position, in milliseconds: forward to the first event after it, back to
// the last one more than half a second before it, so that repeated steps
// back go through the events instead of landing on the one just passed.
// Nullopt past either end.
namespace EventSteps {

std::optional<int> next(const EventList& events, int positionMs);
std::optional<int> previous(const EventList& events, int positionMs);

} // namespace EventSteps
