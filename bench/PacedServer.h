#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <mutex>
#include <vector>
#include <thread>

// A plain-socket HTTP server on 127.0.0.1 with a thread of its own, so that
// serving never shares the measured event loop: each connection's request
// head is read, then `body` goes out with a Content-Length, at `rate` bytes
// per second (paced in 10 ms steps, as a link of that speed would hand them
// over) or as fast as the socket takes them for 0.
//
// With `servesRanges`, a request's "Range: bytes=first-last" is answered
// 206 with that part (at the same pace) and every answer says
// "Accept-Ranges: bytes"; each connection then has a thread of its own, as
// a client that seeks may open the next before it closes the last.
//
// The body is shared, not copied (fromRawData will do), and must outlive the
// server. Construct and destroy on one thread.
class PacedServer {
public:
    explicit PacedServer(QByteArray body, qint64 rate = 0, bool servesRanges = false);
    ~PacedServer();

    PacedServer(const PacedServer&) = delete;
    PacedServer& operator=(const PacedServer&) = delete;

    QString url() const { return QStringLiteral("http://127.0.0.1:%1/call.ogg").arg(port_); }

private:
    void serve();
    void answer(int c);
    void send(int c, const char* data, qint64 size);

    QByteArray body_;
    qint64 rate_;
    int fd_ = -1;
    quint16 port_ = 0;
    std::atomic<bool> stop_ {false};
    bool ranges_ = false;
    std::thread thread_;
    std::mutex connectionsMutex_;
    std::vector<int> connections_;
    std::vector<std::thread> connectionThreads_;
};
