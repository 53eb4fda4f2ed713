// The call's picture over a one-hour two-leg call with 80 labelled status
// events: a full paint of the window with every label on (the layer drawn
// anew), a paint that only blits the cached layer, a playback tick before
// (the whole widget repainted, as every tick did) and after (the strip the
// cursor crossed), and the exported 8000 x 2000 picture.
#include "BenchApplication.h"

#include "app/export/RecordingExport.h"
#include "plot/Graph.h"
#include "plot/PlotPalette.h"
#include "plot/RecordingView.h"
#include "plot/VBarGraphCursor.h"
#include "recording/PcmStore.h"
#include "recording/Recording.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPaintEvent>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr unsigned Rate = 8000;

std::shared_ptr<Recording> hourCall()
{
    auto recording = std::make_shared<Recording>();
    std::mt19937 random(1);
    std::normal_distribution<double> noise(0, 800);
    for (int leg = 0; leg < 2; ++leg) {
        std::shared_ptr<PcmStore> store = recording->addLeg();
        std::vector<short> block(10 * Rate);
        for (unsigned t0 = 0; t0 < 3600 * Rate; t0 += unsigned(block.size())) {
            for (size_t i = 0; i < block.size(); ++i) {
                const double t = double(t0 + i);
                const double speech = 12000 * std::sin(t * 0.05 + leg) * std::sin(t * (0.0007 + leg * 0.0002));
                block[i] = short(std::clamp(speech + noise(random), -32768.0, 32767.0));
            }
            store->append(block.data(), unsigned(block.size()));
        }
    }
    recording->setEventStream();
    const char* texts[] = {"Ringing", "Connected", "Hold", "Resume", "Transfer to billing", "DTMF 1",
                           "Customer verified identity", "Escalated to supervisor"};
    double t = 2;
    for (int i = 0; i < 80; ++i, t += 44.5)
        recording->appendEvent(t, QString::fromLatin1(texts[i % 8]));
    return recording;
}

const std::shared_ptr<Recording>& sharedCall()
{
    static const std::shared_ptr<Recording> call = hourCall();
    return call;
}

// The player window's look at the window's size, the whole call in view.
struct Window {
    QApplication& app = benchApplication(); // before the widget
    Graph graph;
    VBarGraphCursor cursor {1800};
    QImage target {QSize(1000, 300), QImage::Format_RGB32};

    Window()
    {
        graph.resize(target.size());
        graph.setTimeAxis(true);
        graph.setFromRange(-32768.0);
        graph.setToRange(32768.0);
        graph.setMinDomain(0);
        RecordingView::addAll(graph, sharedCall(), PlotPalette::light().firstLeg);
        graph.setDrawFlags(Graph::DrawAxis | Graph::DrawLegend | Graph::DrawDomainLabel | Graph::DrawScrollBar
                           | Graph::DrawCursor);
        graph.setMaxDomain(3600);
        graph.setFromDomain(0);
        graph.setToDomain(3600);
        graph.setGraphCursor(&cursor);
        graph.render(&target);
    }
    ~Window() { graph.setGraphCursor(nullptr); }
    void paint(const QRegion& region = QRegion()) { graph.render(&target, QPoint(), region); }
};

void paintHourWithLabels(benchmark::State& state)
{
    Window w;
    bool flip = false;
    for (auto _ : state) {
        // A window a hair different: the layer is drawn anew.
        flip = !flip;
        w.graph.setToDomain(flip ? 3599.9 : 3600);
        w.paint();
    }
    state.counters["layerPaints"] = w.graph.fullLayerPaints();
}

void paintHourFromCache(benchmark::State& state)
{
    Window w;
    for (auto _ : state)
        w.paint();
    state.counters["layerPaints"] = w.graph.fullLayerPaints();
}

// One playback tick at 50 ms: before, the whole widget with the plots
// drawn again; after, the strip the cursor moved through, from the layer.
void cursorTickWholeRepaint(benchmark::State& state)
{
    Window w;
    double t = 1800;
    bool flip = false;
    for (auto _ : state) {
        t += 0.05;
        w.cursor.setPosition(t);
        flip = !flip;
        w.graph.setToDomain(flip ? 3599.9 : 3600);
        w.paint();
    }
}

void cursorTickStrip(benchmark::State& state)
{
    Window w;
    double t = 1800;
    for (auto _ : state) {
        const double was = t;
        t += 0.05;
        w.cursor.setPosition(t);
        const double a = w.graph.domainToWidgetX(was);
        const double b = w.graph.domainToWidgetX(t);
        const QRect strip(QPoint(int(std::floor(std::min(a, b))) - 3, w.graph.canvasRect().top()),
                          QPoint(int(std::ceil(std::max(a, b))) + 3, w.graph.canvasRect().bottom()));
        w.paint(QRegion(strip));
    }
    state.counters["layerPaints"] = w.graph.fullLayerPaints();
}

// Playing with the window ten seconds wide and following the cursor in
// its middle: each tick scrolls the window by 50 ms. Before, the plots were
// drawn again for the whole canvas; after, the layer moves and only the
// columns that came into view are drawn.
void followingTick(benchmark::State& state, bool redrawAll)
{
    Window w;
    double t = 1800;
    bool flip = false;
    for (auto _ : state) {
        t += 0.05;
        w.cursor.setPosition(t);
        flip = !flip;
        // A width a hair different stands for a layer drawn anew.
        const double width = redrawAll && flip ? 10.000001 : 10.0;
        w.graph.setFromDomain(t - 5);
        w.graph.setToDomain(t - 5 + width);
        w.paint();
    }
    state.counters["layerPaints"] = w.graph.fullLayerPaints();
    state.counters["partialPaints"] = w.graph.partialLayerPaints();
}

void followingTickRedrawn(benchmark::State& state)
{
    followingTick(state, true);
}

void followingTickScrolled(benchmark::State& state)
{
    followingTick(state, false);
}

// A download under way: each block read makes the call longer, and the
// scrollbar's overview of the whole call is drawn again at its new scale.
void overviewWhileDownloading(benchmark::State& state)
{
    Window w;
    double length = 1800;
    for (auto _ : state) {
        length = length >= 3600 ? 1800 : length + 2;
        w.graph.setMaxDomain(length);
        w.graph.setFromDomain(0);
        w.graph.setToDomain(10);
        w.paint(QRegion(w.graph.scrollbarRect()));
    }
}

void exportPicture(benchmark::State& state)
{
    benchApplication();
    const QSize size(int(state.range(0)), int(state.range(1)));
    const QString path = QDir::temp().filePath(QStringLiteral("sonatrix-bench-picture.png"));
    for (auto _ : state) {
        QString error;
        if (!RecordingExport::writePicture(sharedCall(), path, size, &error))
            state.SkipWithError(error.toUtf8().constData());
    }
    QFile::remove(path);
}

} // namespace

BENCHMARK(paintHourWithLabels)->Unit(benchmark::kMillisecond);
BENCHMARK(paintHourFromCache)->Unit(benchmark::kMillisecond);
BENCHMARK(cursorTickWholeRepaint)->Unit(benchmark::kMillisecond);
BENCHMARK(cursorTickStrip)->Unit(benchmark::kMillisecond);
BENCHMARK(followingTickRedrawn)->Unit(benchmark::kMillisecond);
BENCHMARK(followingTickScrolled)->Unit(benchmark::kMillisecond);
BENCHMARK(overviewWhileDownloading)->Unit(benchmark::kMillisecond);
BENCHMARK(exportPicture)->Args({1200, 240})->Args({8000, 2000})->Unit(benchmark::kMillisecond)->Iterations(3);
