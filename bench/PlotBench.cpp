// Waveform drawing over an hour-long call: the canvas at one sample per
// pixel, the overview over the whole hour at 1000 pixels, steady, right
// after an append and alternating as the plot widget draws them.
#include "plot/LinearPlot.h"
#include "recording/PcmStore.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr unsigned Rate = 8000;
constexpr unsigned Hour = 3600 * Rate;
// One 20 ms voice frame, as a decoder hands it to the plot.
constexpr unsigned Frame = 160;

struct Signal {
    std::mt19937 random {1};
    unsigned t = 0;
    std::vector<short> next(unsigned n)
    {
        std::normal_distribution<double> noise(0, 800);
        std::vector<short> s(n);
        for (short& v : s) {
            const double speech = 12000 * std::sin(t * 0.05) * std::sin(t * 0.0007);
            v = short(std::clamp(speech + noise(random), -32768.0, 32767.0));
            ++t;
        }
        return s;
    }
};

// A leg and the waveform drawn from it.
struct HourPlot {
    std::shared_ptr<PcmStore> leg = std::make_shared<PcmStore>();
    LinearPlot view {QStringLiteral("call"), leg};

    void append(const short* samples, unsigned count) { leg->append(samples, count); }
    double duration() const { return leg->duration(); }
    void visibleRange(double fromX, double toX, double xStep, const QPointF** first, const QPointF** last)
    {
        view.visibleRange(fromX, toX, xStep, first, last);
    }
    size_t cachedPoints() const { return view.cachedPoints(); }
};

std::unique_ptr<HourPlot> hourPlot(Signal& signal)
{
    auto plot = std::make_unique<HourPlot>();
    for (unsigned done = 0; done < Hour; done += 10 * Rate) {
        const std::vector<short> s = signal.next(10 * Rate);
        plot->append(s.data(), unsigned(s.size()));
    }
    return plot;
}

void report(benchmark::State& state, const HourPlot& plot, const QPointF* first, const QPointF* last, double pixels)
{
    state.counters["points"] = double(last - first);
    state.counters["cached"] = double(plot.cachedPoints());
    state.counters["cachedPerPixel"] = double(plot.cachedPoints()) / pixels;
}

// Ten seconds at one sample per pixel: 80000 pixels.
constexpr double CanvasStep = LinearPlot::SampleSeconds;
constexpr double CanvasPixels = 10 / CanvasStep;
// The whole hour on 1000 pixels.
constexpr double OverviewStep = 3.6;
constexpr double OverviewPixels = 1000;

void canvasSteady(benchmark::State& state)
{
    Signal signal;
    auto plot = hourPlot(signal);
    const QPointF* first = nullptr;
    const QPointF* last = nullptr;
    for (auto _ : state) {
        plot->visibleRange(1800, 1810, CanvasStep, &first, &last);
        benchmark::DoNotOptimize(first);
    }
    report(state, *plot, first, last, CanvasPixels);
}

// A seek: every draw lands somewhere new and builds its window from nothing.
void canvasAfterSeek(benchmark::State& state)
{
    Signal signal;
    auto plot = hourPlot(signal);
    std::mt19937 random(3);
    std::uniform_real_distribution<double> where(0, 3590);
    const QPointF* first = nullptr;
    const QPointF* last = nullptr;
    for (auto _ : state) {
        const double from = where(random);
        plot->visibleRange(from, from + 10, CanvasStep, &first, &last);
        benchmark::DoNotOptimize(first);
    }
    report(state, *plot, first, last, CanvasPixels);
}

// The last ten seconds while the download appends a frame before each draw.
void canvasAfterAppend(benchmark::State& state)
{
    Signal signal;
    auto plot = hourPlot(signal);
    const std::vector<short> frame = signal.next(Frame);
    const QPointF* first = nullptr;
    const QPointF* last = nullptr;
    for (auto _ : state) {
        state.PauseTiming();
        plot->append(frame.data(), Frame);
        state.ResumeTiming();
        const double end = plot->duration();
        plot->visibleRange(end - 10, end, CanvasStep, &first, &last);
        benchmark::DoNotOptimize(first);
    }
    report(state, *plot, first, last, CanvasPixels);
}

void overviewSteady(benchmark::State& state)
{
    Signal signal;
    auto plot = hourPlot(signal);
    const QPointF* first = nullptr;
    const QPointF* last = nullptr;
    for (auto _ : state) {
        plot->visibleRange(0, 3600, OverviewStep, &first, &last);
        benchmark::DoNotOptimize(first);
    }
    report(state, *plot, first, last, OverviewPixels);
}

void overviewAfterAppend(benchmark::State& state)
{
    Signal signal;
    auto plot = hourPlot(signal);
    const std::vector<short> frame = signal.next(Frame);
    const QPointF* first = nullptr;
    const QPointF* last = nullptr;
    for (auto _ : state) {
        state.PauseTiming();
        plot->append(frame.data(), Frame);
        state.ResumeTiming();
        plot->visibleRange(0, plot->duration(), OverviewStep, &first, &last);
        benchmark::DoNotOptimize(first);
    }
    report(state, *plot, first, last, OverviewPixels);
}

// The domain grows with the download, so the overview's step changes and
// every redraw builds its 1000 buckets from nothing.
void overviewNewStep(benchmark::State& state)
{
    Signal signal;
    auto plot = hourPlot(signal);
    const std::vector<short> frame = signal.next(Frame);
    const QPointF* first = nullptr;
    const QPointF* last = nullptr;
    for (auto _ : state) {
        state.PauseTiming();
        plot->append(frame.data(), Frame);
        state.ResumeTiming();
        const double end = plot->duration();
        plot->visibleRange(0, end, end / OverviewPixels, &first, &last);
        benchmark::DoNotOptimize(first);
    }
    report(state, *plot, first, last, OverviewPixels);
}

// The widget's paint: the canvas window follows the play cursor (50 ms per
// position report) and the overview is redrawn over the whole hour, with a
// frame appended before each paint. Arg: canvas samples per pixel.
void overviewAndCanvas(benchmark::State& state)
{
    Signal signal;
    auto plot = hourPlot(signal);
    const std::vector<short> frame = signal.next(Frame);
    const double canvasStep = double(state.range(0)) * LinearPlot::SampleSeconds;
    const double canvasWidth = 1000 * canvasStep;
    double cursor = 1800;
    const QPointF* first = nullptr;
    const QPointF* last = nullptr;
    for (auto _ : state) {
        state.PauseTiming();
        plot->append(frame.data(), Frame);
        state.ResumeTiming();
        plot->visibleRange(cursor, cursor + canvasWidth, canvasStep, &first, &last);
        benchmark::DoNotOptimize(first);
        plot->visibleRange(0, plot->duration(), OverviewStep, &first, &last);
        benchmark::DoNotOptimize(first);
        cursor += 0.05;
    }
    report(state, *plot, first, last, 2 * OverviewPixels);
}

} // namespace

// Appending benchmarks run a fixed count, 20000 frames being 400 s more,
// so that the figures stay those of an hour-long call.
constexpr int Appends = 20000;
BENCHMARK(canvasSteady)->Unit(benchmark::kMicrosecond);
BENCHMARK(canvasAfterSeek)->Unit(benchmark::kMicrosecond);
BENCHMARK(canvasAfterAppend)->Iterations(Appends)->Unit(benchmark::kMicrosecond);
BENCHMARK(overviewSteady)->Unit(benchmark::kMicrosecond);
BENCHMARK(overviewAfterAppend)->Iterations(Appends)->Unit(benchmark::kMicrosecond);
BENCHMARK(overviewNewStep)->Iterations(Appends)->Unit(benchmark::kMicrosecond);
BENCHMARK(overviewAndCanvas)->Arg(1)->Arg(80)->Iterations(Appends)->Unit(benchmark::kMicrosecond);
