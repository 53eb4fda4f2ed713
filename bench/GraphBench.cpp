// Paint time of the plot widget as the player uses it: 1000 x 200 pixels,
// a one-hour waveform and a status event plot, scrollbar on. Every paint
// must stay well inside the 50 ms between cursor updates; the target is
// 5 ms.
#include "BenchApplication.h"

#include "plot/EventPlot.h"
#include "plot/Graph.h"
#include "plot/LinearPlot.h"
#include "plot/VBarGraphCursor.h"
#include "recording/EventList.h"
#include "recording/PcmStore.h"

#include <QImage>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

namespace {

constexpr int Rate = 8000;
constexpr int Hour = 3600;

// Speech-like: bursts of a few hundred hertz under a slow envelope, with
// pauses.
std::vector<short> second(int index)
{
    std::vector<short> s(Rate);
    const double level = (index % 7 == 3) ? 0.02 : 0.3 + 0.25 * std::sin(index * 0.37);
    for (int i = 0; i < Rate; ++i) {
        const double t = index + double(i) / Rate;
        const double envelope = 0.5 + 0.5 * std::sin(t * 2 * M_PI * 1.3);
        s[i] = short(32000 * level * envelope * (0.7 * std::sin(t * 2 * M_PI * 220) + 0.3 * std::sin(t * 2 * M_PI * 630)));
    }
    return s;
}

struct HourGraph {
    Graph graph;
    std::shared_ptr<PcmStore> leg = std::make_shared<PcmStore>();
    std::shared_ptr<EventList> events = std::make_shared<EventList>();
    LinearPlot* call;
    EventPlot* status;
    VBarGraphCursor cursor {0};
    QImage image {1000, 200, QImage::Format_ARGB32_Premultiplied};
    std::vector<short> block = second(1);

    HourGraph()
    {
        graph.resize(1000, 200);
        graph.setDrawFlags(Graph::DrawAxis | Graph::DrawCursor | Graph::DrawScrollBar);
        graph.setFromRange(-32768.0);
        graph.setToRange(32768.0);
        graph.setMinDomain(0.0);

        call = new LinearPlot("call", leg);
        call->setColour(QColor("green"));
        for (int i = 0; i < Hour; ++i) {
            const std::vector<short> s = second(i);
            leg->append(s.data(), unsigned(s.size()));
        }
        graph.addPlot(call);

        // As the player adds its status band under the waveform.
        const double bottom = graph.fromRange();
        status = new EventPlot(bottom + 1000.0, 13107.0, "status", Qt::red, events);
        for (int t = 5; t < Hour; t += 30)
            events->append(t, QStringLiteral("event %1").arg(t));
        graph.addPlot(status);
        graph.setFromRange(bottom - 13107.0 - 1000.0);

        graph.setMaxDomain(leg->duration());
        graph.setGraphCursor(&cursor);
    }

    void showWindow(double width)
    {
        const double centre = width >= Hour ? Hour / 2.0 : 1800.0;
        graph.setFromDomain(centre - width / 2);
        graph.setToDomain(centre + width / 2);
        cursor.setPosition(centre);
    }

    // Returns the paint's wall time in milliseconds.
    double paint()
    {
        const auto start = std::chrono::steady_clock::now();
        graph.render(&image);
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
};

// The target is about the slowest paint, not the mean.
void reportWorst(benchmark::State& state, double worst)
{
    state.counters["worst_ms"] = benchmark::Counter(worst, benchmark::Counter::kAvgThreads);
}

HourGraph& hourGraph()
{
    benchApplication();
    static HourGraph g;
    return g;
}

void BM_GraphPaint(benchmark::State& state, double width)
{
    HourGraph& g = hourGraph();
    g.showWindow(width);
    g.paint(); // builds the caches for this zoom
    double worst = 0;
    for (auto _ : state) {
        worst = std::max(worst, g.paint());
        benchmark::ClobberMemory();
    }
    reportWorst(state, worst);
}

// The download case: new audio arrives and the player moves the domain
// bound, so every paint redraws the overview as well.
void BM_GraphPaintAfterAppend(benchmark::State& state, double width)
{
    HourGraph& g = hourGraph();
    g.showWindow(width);
    g.paint();
    double worst = 0;
    for (auto _ : state) {
        g.leg->append(g.block.data(), 400); // 50 ms of audio
        g.graph.setMaxDomain(g.leg->duration());
        worst = std::max(worst, g.paint());
        benchmark::ClobberMemory();
    }
    reportWorst(state, worst);
}

// One wheel notch per paint, in and out again: every paint draws the
// canvas at an xStep it did not draw last time.
void BM_GraphPaintWhileZooming(benchmark::State& state, double width)
{
    HourGraph& g = hourGraph();
    g.showWindow(width);
    g.paint();
    const double from = g.graph.fromDomain();
    double worst = 0;
    bool in = false;
    for (auto _ : state) {
        in = !in;
        g.graph.setToDomain(from + (in ? width * 0.9 : width));
        worst = std::max(worst, g.paint());
        benchmark::ClobberMemory();
    }
    reportWorst(state, worst);
}

BENCHMARK_CAPTURE(BM_GraphPaint, hour, double(Hour))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GraphPaint, minute, 60.0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GraphPaint, 100ms, 0.1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GraphPaintAfterAppend, hour, double(Hour))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GraphPaintAfterAppend, minute, 60.0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GraphPaintAfterAppend, 100ms, 0.1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GraphPaintWhileZooming, hour, double(Hour))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GraphPaintWhileZooming, minute, 60.0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GraphPaintWhileZooming, 100ms, 0.1)->Unit(benchmark::kMillisecond);

} // namespace
