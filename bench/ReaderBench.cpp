// The URL reader: throughput of 100 MB from a local file and over loopback
// HTTP into a sink that counts bytes through the splitter's pool
// (2 x 8192); target not below 200 MB/s on loopback. And how long the GUI
// thread is held in one event-loop turn while 64 MB come at full speed
// into a consumer that spends CPU on every byte; target: no turn above
// 30 ms.

#include "BenchApplication.h"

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

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <thread>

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

// A plain-socket server on its own thread, so that serving does not share
// the reader's event loop: reads a request head, answers with `size`
// bytes of the payload as fast as the socket takes them.
class LoopbackServer {
public:
    explicit LoopbackServer(qsizetype size)
        : size_(size)
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd_, 4);
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~LoopbackServer()
    {
        stop_ = true;
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        thread_.join();
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/rec.ogg").arg(port_); }

private:
    void serve()
    {
        const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(size_) + "\r\n\r\n";
        while (!stop_) {
            const int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0)
                return;
            QByteArray request;
            char buf[4096];
            while (!request.contains("\r\n\r\n")) {
                const ssize_t n = ::read(c, buf, sizeof buf);
                if (n <= 0)
                    break;
                request.append(buf, n);
            }
            sendAll(c, head.constData(), head.size());
            sendAll(c, payload().constData(), size_);
            ::close(c);
        }
    }
    static void sendAll(int fd, const char* data, qsizetype size)
    {
        qsizetype off = 0;
        while (off < size) {
            const ssize_t n = ::send(fd, data + off, size_t(size - off), MSG_NOSIGNAL);
            if (n <= 0)
                return;
            off += n;
        }
    }

    qsizetype size_;
    int fd_ = -1;
    quint16 port_ = 0;
    std::atomic<bool> stop_ {false};
    std::thread thread_;
};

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
    LoopbackServer server(transferSize);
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
    LoopbackServer server(turnTestSize);
    runTurns(state, server.url());
}
BENCHMARK(BM_ReaderTurnsLoopbackHttp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

} // namespace
