#pragma once

#include <QString>

#include <vector>

// The ticks of a time axis: the round step that keeps labels apart at a
// zoom, the ticks inside a window and their texts ("h:mm:ss" with the
// fraction only as fine as the step needs). No state; any thread.
namespace TimeAxis {

struct Step {
    double seconds = 1.0;
    int decimals = 0; // digits after the point the labels need
};

// The smallest round step (1 ms up to 24 h) whose ticks lie at least
// `minPixels` apart at `secondsPerPixel`.
Step choose(double secondsPerPixel, double minPixels);

struct Tick {
    double time;
    QString label;
};
// The ticks at multiples of the step within [from, to], at most `limit`.
std::vector<Tick> ticks(double from, double to, const Step& step, int limit = 1000);

} // namespace TimeAxis
