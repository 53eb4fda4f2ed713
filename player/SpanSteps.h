#pragma once

#include <optional>
#include <vector>

// Where the steps between a call's measured spans (its silences, its
// overtalk) go from a play position, in milliseconds, by the spans' starts
// in seconds, sorted: forward to the first start after the position, back
// to the last one more than half a second before it, as the steps between
// status events go, so that repeated steps back go through the spans
// instead of landing on the one just passed. Nullopt past either end.
namespace SpanSteps {

std::optional<int> next(const std::vector<double>& starts, int positionMs);
std::optional<int> previous(const std::vector<double>& starts, int positionMs);

} // namespace SpanSteps
