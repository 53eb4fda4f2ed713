// The URL reader: throughput of 100 MB from a local file and over loopback
// HTTP into a sink that counts bytes through the splitter's pool
// (2 x 8192); target not below 200 MB/s on loopback. And how long the GUI
// thread is held in one event-loop turn while 64 MB come at full speed
// into a consumer that spends CPU on every byte; target: no turn above
// 30 ms.

#include "BenchApplication.h"
#include "PacedServer.h"

#include "fgraph/Connection.h"
#include "fgraph/Graph.h"
#include "reader/QUrlReader.h"
#include "tests/reader/ByteSink.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

constexpr qsizetype transferSize = 100 * 1024 * 1024;
constexpr qsizetype turnTestSize = 64 * 1024 * 1024;

const QByteArray& payload()
{
    static const QByteArray data = [] {
        QByteArray b(transferSize, Qt::Uninitialized);
        for (qsizetype i = 0; i < b.size(); ++i)
            b[i] = char(i * 31);
        return b;
    }();
    return data;
}

// A consumer with a decoder's appetite: a few dozen operations per byte,
// about what decoding costs per byte of compressed speech.
class CostlyInputPin : public fg::Pin {
public:
    explicit CostlyInputPin(fg::FilterNode* node)
        : Pin("input", node, fg::PinDirection::Input, fg::PinState::WaitSampleIn)
        , type_ {"application/ogg", 4, 0, 0}
    {
    }
    const fg::MediaType& mediaType() const override { return type_; }
    bool acceptConnection(fg::Pin* source) override
    {
        new fg::Connection(2, 8192, source, this);
        return true;
    }
    void onProcess() override
    {
        while (fg::Sample* s = takeSample()) {
            for (uint32_t i = 0; i < s->length; ++i) {
                uint64_t h = hash ^ s->data[i];
                for (int round = 0; round < 24; ++round)
                    h = (h ^ (h >> 29)) * 0xbf58476d1ce4e5b9ULL;
                hash = h;
            }
            total += s->length;
            releaseSample(s);
        }
    }

    qint64 total = 0;
    uint64_t hash = 0;

private:
    fg::MediaType type_;
};

class CostlySink : public fg::FilterNode {
public:
    CostlySink()
        : FilterNode("ogg", fg::NodeType::Splitter)
        , in(new CostlyInputPin(this))
    {
        addPin(in);
    }
    CostlyInputPin* in;
};

struct TransferResult {
    qint64 bytes = 0;
    qint64 longestTurnNs = 0;
};

// Runs one transfer into a fresh graph with the given sink. A 1 ms timer
// runs beside it; the longest gap between two of its firings is the
// longest time any one event-loop turn held the thread.
template <typename Sink>
TransferResult transfer(const QString& url, Sink* sink)
{
    fg::Graph graph("bench");
    auto* reader = new QUrlReader(nullptr, "reader");
    graph.addNode(reader);
    graph.addNode(sink);
    graph.connect(reader->outputPin("output"), sink->inputPin("input"), false);

    TransferResult result;
    QElapsedTimer clock;
    qint64 last = 0;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        result.longestTurnNs = std::max(result.longestTurnNs, now - last);
        last = now;
    });

    QEventLoop loop;
    QObject::connect(reader, &QUrlReader::downloadComplete, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    reader->setUrl(url);
    clock.start();
    probe.start(1);
    reader->start();
    loop.exec();
    result.bytes = sink->in->total;
    return result;
}

QString writePayload(const QTemporaryDir& dir, qsizetype size)
{
    const QString path = dir.path() + "/rec.ogg";
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(payload().constData(), size);
    return path;
}

ByteSink* countingSink()
{
    auto* sink = new ByteSink;
    sink->in->keepBytes = false;
    return sink;
}

void runThroughput(benchmark::State& state, const QString& url)
{
    for (auto _ : state) {
        if (transfer(url, countingSink()).bytes != transferSize)
            state.SkipWithError("short transfer");
    }
    state.SetBytesProcessed(state.iterations() * transferSize);
}

void runTurns(benchmark::State& state, const QString& url)
{
    qint64 longest = 0;
    for (auto _ : state) {
        const TransferResult r = transfer(url, new CostlySink);
        if (r.bytes != turnTestSize)
            state.SkipWithError("short transfer");
        longest = std::max(longest, r.longestTurnNs);
    }
    state.SetBytesProcessed(state.iterations() * turnTestSize);
    state.counters["longest_turn_ms"] = double(longest) / 1e6;
}

void BM_ReaderLocalFile(benchmark::State& state)
{
    benchApplication();
    QTemporaryDir dir;
    runThroughput(state, writePayload(dir, transferSize));
}
BENCHMARK(BM_ReaderLocalFile)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReaderLoopbackHttp(benchmark::State& state)
{
    benchApplication();
    PacedServer server(QByteArray::fromRawData(payload().constData(), transferSize));
    runThroughput(state, server.url());
}
BENCHMARK(BM_ReaderLoopbackHttp)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReaderTurnsLocalFile(benchmark::State& state)
{
    benchApplication();
    QTemporaryDir dir;
    runTurns(state, writePayload(dir, turnTestSize));
}
BENCHMARK(BM_ReaderTurnsLocalFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_ReaderTurnsLoopbackHttp(benchmark::State& state)
{
    benchApplication();
    PacedServer server(QByteArray::fromRawData(payload().constData(), turnTestSize));
    runTurns(state, server.url());
}
BENCHMARK(BM_ReaderTurnsLoopbackHttp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

} // namespace
