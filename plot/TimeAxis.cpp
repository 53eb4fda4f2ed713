/*
 * Picks a round step from an ascending table by the time that a label's width covers, then lays
 * ticks at whole multiples of it and has TimeText word them. At 0.01 s per pixel and 80 pixels,
 * 0.8 s is wanted and the 1 s step is chosen.
 */
#include "TimeAxis.h"

#include "TimeText.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace TimeAxis {

namespace {

const Step Steps[] = {
    {0.001, 3}, {0.002, 3}, {0.005, 3}, {0.01, 2}, {0.02, 2}, {0.05, 2}, {0.1, 1}, {0.2, 1}, {0.5, 1},
    {1, 0}, {2, 0}, {5, 0}, {10, 0}, {15, 0}, {30, 0},
    {60, 0}, {120, 0}, {300, 0}, {600, 0}, {1200, 0}, {1800, 0},
    {3600, 0}, {7200, 0}, {4 * 3600, 0}, {6 * 3600, 0}, {12 * 3600, 0}, {24 * 3600, 0},
};

} // namespace

Step choose(double secondsPerPixel, double minPixels)
{
    if (!(secondsPerPixel > 0) || !std::isfinite(secondsPerPixel))
        return Steps[0];
    const double wanted = secondsPerPixel * std::max(minPixels, 1.0);
    for (const Step& s : Steps) {
        if (s.seconds >= wanted)
            return s;
    }
    // Beyond the table the 24 h step stands, even if its ticks then lie closer than asked.
    return *std::prev(std::end(Steps));
}

std::vector<Tick> ticks(double from, double to, const Step& step, int limit)
{
    std::vector<Tick> out;
    if (!std::isfinite(from) || !std::isfinite(to) || !(step.seconds > 0) || to < from)
        return out;
    // Counted as whole steps, so that a tick is exactly k * step and its
    // label does not drift with accumulated additions.
    const double first = std::ceil(from / step.seconds - 1e-9);
    const double last = std::floor(to / step.seconds + 1e-9);
    // Too many ticks give an empty list, not a shortened one; the negative ones skipped below
    // count here too.
    if (last - first + 1 > limit)
        return out;
    for (double k = first; k <= last; ++k) {
        const double t = k * step.seconds;
        if (t < 0)
            continue;
        out.push_back({t, TimeText::clock(t, step.decimals)});
    }
    return out;
}

} // namespace TimeAxis
