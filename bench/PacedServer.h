#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <thread>

// A plain-socket HTTP server on 127.0.0.1 with a thread of its own, so that
// serving never shares the measured event loop: each connection's request
// head is read, then `body` goes out with a Content-Length, at `rate` bytes
// per second (paced in 10 ms steps, as a link of that speed would hand them
// over) or as fast as the socket takes them for 0.
//
// The body is shared, not copied (fromRawData will do), and must outlive the
// server. Construct and destroy on one thread.
class PacedServer {
public:
    explicit PacedServer(QByteArray body, qint64 rate = 0);
    ~PacedServer();

    PacedServer(const PacedServer&) = delete;
    PacedServer& operator=(const PacedServer&) = delete;

    QString url() const { return QStringLiteral("http://127.0.0.1:%1/call.ogg").arg(port_); }

private:
    void serve();
    void send(int c, const char* data, qint64 size);

    QByteArray body_;
    qint64 rate_;
    int fd_ = -1;
    quint16 port_ = 0;
    std::atomic<bool> stop_ {false};
    std::thread thread_;
};
