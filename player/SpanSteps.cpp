/*
 * Scans the sorted starts linearly and returns the match in whole milliseconds.
 */
#include "SpanSteps.h"

#include <cmath>

namespace SpanSteps {

std::optional<int> next(const std::vector<double>& starts, int positionMs)
{
    const double now = positionMs / 1000.0;
    // The half millisecond stops a step from finding its own rounded target again: 1.2344 s gives
    // 1234, and 1.2344 is not above 1.2345.
    for (double start : starts)
        if (start > now + 0.0005)
            return int(std::llround(start * 1000));
    return std::nullopt;
}

std::optional<int> previous(const std::vector<double>& starts, int positionMs)
{
    const double now = positionMs / 1000.0;
    for (auto start = starts.crbegin(); start != starts.crend(); ++start)
        if (*start < now - 0.5)
            return int(std::llround(*start * 1000));
    return std::nullopt;
}

} // namespace SpanSteps
