// Throughput of the URL reader: 100 MB from a local file and over loopback
// HTTP into a sink that counts bytes through the splitter's pool (2 x 8192).
// Target: not below 200 MB/s on loopback.

#include "BenchApplication.h"

#include "fgraph/Graph.h"
#include "reader/QUrlReader.h"
#include "tests/reader/ByteSink.h"

#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

namespace {

constexpr qsizetype transferSize = 100 * 1024 * 1024;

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

// Runs one transfer into a fresh graph; returns the bytes that reached
// the sink.
qint64 transfer(const QString& url)
{
    fg::Graph graph("bench");
    auto* reader = new QUrlReader(nullptr, "reader");
    auto* sink = new ByteSink;
    sink->in->keepBytes = false;
    graph.addNode(reader);
    graph.addNode(sink);
    graph.connect(reader->outputPin("output"), sink->inputPin("input"), false);
    QEventLoop loop;
    bool complete = false;
    QObject::connect(reader, &QUrlReader::downloadComplete, &loop, [&] {
        complete = true;
        loop.quit();
    });
    reader->setUrl(url);
    reader->start();
    if (!complete)
        loop.exec();
    return sink->in->total;
}

// A plain-socket server on its own thread, so that serving does not share
// the reader's event loop: reads a request head, answers with the payload.
class LoopbackServer {
public:
    LoopbackServer()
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
    quint16 port() const { return port_; }

private:
    void serve()
    {
        const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(payload().size()) + "\r\n\r\n";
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
            sendAll(c, head);
            sendAll(c, payload());
            ::close(c);
        }
    }
    static void sendAll(int fd, const QByteArray& data)
    {
        qsizetype off = 0;
        while (off < data.size()) {
            const ssize_t n = ::send(fd, data.constData() + off, size_t(data.size() - off), MSG_NOSIGNAL);
            if (n <= 0)
                return;
            off += n;
        }
    }

    int fd_ = -1;
    quint16 port_ = 0;
    std::atomic<bool> stop_ {false};
    std::thread thread_;
};

void BM_ReaderLocalFile(benchmark::State& state)
{
    benchApplication();
    QTemporaryDir dir;
    const QString path = dir.path() + "/rec.ogg";
    {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(payload());
    }
    for (auto _ : state) {
        if (transfer(path) != transferSize)
            state.SkipWithError("short transfer");
    }
    state.SetBytesProcessed(state.iterations() * transferSize);
}
BENCHMARK(BM_ReaderLocalFile)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReaderLoopbackHttp(benchmark::State& state)
{
    benchApplication();
    LoopbackServer server;
    const QString url = QStringLiteral("http://127.0.0.1:%1/rec.ogg").arg(server.port());
    for (auto _ : state) {
        if (transfer(url) != transferSize)
            state.SkipWithError("short transfer");
    }
    state.SetBytesProcessed(state.iterations() * transferSize);
}
BENCHMARK(BM_ReaderLoopbackHttp)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
