// A thousand notes on a one-hour two-leg call (spans and points, tagged
// and not, over 80 labelled status events): a full paint of the window
// with the whole hour in view (the layer and the labels drawn anew), the
// same call without its notes beside it, and a following tick over a
// ten-second window. Then the same notes in the window's notes list: a
// list made and filled with them and painted once, and a change of one
// note as the notes panel takes it (the control's JSON of every note read,
// the list brought up to it, one paint), all of them or one tag's listed.
#include "BenchApplication.h"

#include "app/window/NotesList.h"
#include "recording/NoteFormats.h"
#include "recording/NoteList.h"

#include "plot/Graph.h"
#include "plot/PlotPalette.h"
#include "plot/RecordingView.h"
#include "plot/VBarGraphCursor.h"
#include "recording/PcmStore.h"
#include "recording/Recording.h"

#include <QApplication>
#include <QImage>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr unsigned Rate = 8000;

// Spans and points over the hour, two in five untagged; in time order, with
// ids, as a list gives them.
QList<Note> hourNotes()
{
    std::mt19937 random(2);
    const char* texts[] = {"agent did not confirm the caller's identity", "card number read out",
                           "escalate this part", "good de-escalation", "hold without asking"};
    const char* tags[] = {"", "compliance", "coaching", "", "quality"};
    QList<Note> notes;
    std::uniform_real_distribution<double> start(0, 3590);
    std::uniform_real_distribution<double> length(0, 30);
    for (int i = 0; i < 1000; ++i) {
        Note n;
        n.fromMs = qint64(start(random) * 1000);
        n.toMs = i % 3 == 0 ? n.fromMs : n.fromMs + qint64(length(random) * 1000);
        n.text = QString::fromLatin1(texts[i % 5]);
        n.tag = QString::fromLatin1(tags[i % 5]);
        notes.append(n);
    }
    NoteList list;
    list.replace(notes);
    return list.notes();
}

std::shared_ptr<Recording> hourCall(bool withNotes)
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
    for (int i = 0; i < 80; ++i)
        recording->appendEvent(2 + i * 44.5, QStringLiteral("Event %1").arg(i));
    if (!withNotes)
        return recording;
    recording->notes().replace(hourNotes());
    return recording;
}

const std::shared_ptr<Recording>& sharedCall(bool withNotes)
{
    static const std::shared_ptr<Recording> with = hourCall(true);
    static const std::shared_ptr<Recording> without = hourCall(false);
    return withNotes ? with : without;
}

struct Window {
    QApplication& app = benchApplication(); // before the widget
    Graph graph;
    VBarGraphCursor cursor {1800};
    QImage target {QSize(1000, 300), QImage::Format_RGB32};

    explicit Window(bool withNotes)
    {
        graph.resize(target.size());
        graph.setTimeAxis(true);
        graph.setFromRange(-32768.0);
        graph.setToRange(32768.0);
        graph.setMinDomain(0);
        RecordingView::addAll(graph, sharedCall(withNotes), PlotPalette::light().firstLeg);
        graph.setDrawFlags(Graph::DrawAxis | Graph::DrawLegend | Graph::DrawDomainLabel | Graph::DrawScrollBar
                           | Graph::DrawCursor);
        graph.setMaxDomain(3600);
        graph.setFromDomain(0);
        graph.setToDomain(3600);
        graph.setGraphCursor(&cursor);
        graph.render(&target);
    }
    ~Window() { graph.setGraphCursor(nullptr); }
};

void paintHour(benchmark::State& state)
{
    Window w(state.range(0) != 0);
    bool flip = false;
    for (auto _ : state) {
        // A window a hair different: the layer and the labels anew.
        flip = !flip;
        w.graph.setToDomain(flip ? 3599.9 : 3600);
        w.graph.render(&w.target);
    }
    state.counters["notes"] = double(sharedCall(true)->notes().size()) * double(state.range(0));
}

void followingTick(benchmark::State& state)
{
    Window w(state.range(0) != 0);
    double t = 1800;
    for (auto _ : state) {
        t += 0.05;
        w.cursor.setPosition(t);
        w.graph.setFromDomain(t - 5);
        w.graph.setToDomain(t + 5);
        w.graph.render(&w.target);
    }
}

// The side column's list at the window's usual size.
constexpr QSize ListSize(320, 260);

// Milliseconds of each pass, as min, median and max counters.
struct PassTimes {
    std::vector<double> ms;
    std::chrono::steady_clock::time_point start;

    void begin() { start = std::chrono::steady_clock::now(); }
    void end()
    {
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    void report(benchmark::State& state)
    {
        std::sort(ms.begin(), ms.end());
        state.counters["min_ms"] = ms.front();
        state.counters["median_ms"] = ms[ms.size() / 2];
        state.counters["max_ms"] = ms.back();
    }
};

void fillList(benchmark::State& state)
{
    benchApplication();
    const QList<Note> notes = hourNotes();
    QImage target(ListSize, QImage::Format_RGB32);
    PassTimes times;
    for (auto _ : state) {
        times.begin();
        NotesList list;
        list.resize(ListSize);
        list.setNotes(notes);
        list.render(&target);
        times.end();
    }
    times.report(state);
    state.counters["notes"] = double(notes.size());
}

void changeOneNote(benchmark::State& state)
{
    benchApplication();
    QList<Note> notes = hourNotes();
    QImage target(ListSize, QImage::Format_RGB32);
    NotesList list;
    list.resize(ListSize);
    list.setNotes(notes);
    if (state.range(0) != 0)
        list.setTagFilter(QStringLiteral("compliance"));
    list.setCurrentItem(list.topLevelItem(0));
    list.render(&target);
    PassTimes times;
    const qsizetype changed = notes.size() / 2;
    const QString texts[] = { QStringLiteral("card number read out twice"), notes[changed].text };
    int pass = 0;
    for (auto _ : state) {
        notes[changed].text = texts[pass++ % 2];
        times.begin();
        // The control's `notes`, read back as the panel reads them.
        const QByteArray json = NoteFormats::toJson(notes);
        QString error;
        list.setNotes(NoteFormats::fromJson(json, &error).value_or(QList<Note> {}));
        list.render(&target);
        times.end();
    }
    times.report(state);
    state.counters["rows"] = double(list.topLevelItemCount());
}

} // namespace

// Argument 1: with the notes; 0: the same call without them.
BENCHMARK(paintHour)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(followingTick)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
// A list made and filled with the thousand notes, then painted.
BENCHMARK(fillList)->Unit(benchmark::kMillisecond);
// Argument 0: every note listed; 1: one tag's.
BENCHMARK(changeOneNote)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
