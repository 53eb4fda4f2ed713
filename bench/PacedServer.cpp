/*
 * Serves one byte array over loopback HTTP. The constructor opens the listening socket and starts
 * a thread in serve(), which either answers connections one after another itself or, when ranges
 * are on, gives each its own thread running answer(). Both paths write the head at once and pass
 * the body to send(), which spreads it over time. The destructor raises stop_, which the accept
 * and pacing loops check.
 */
#include "PacedServer.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

namespace {

// A stream socket may take only part of a buffer, so this loops until all is written. MSG_NOSIGNAL
// makes a client that hung up a false return instead of a SIGPIPE that would end the process.
bool sendAll(int fd, const char* data, qint64 size)
{
    qint64 off = 0;
    while (off < size) {
        const ssize_t n = ::send(fd, data + off, size_t(size - off), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        off += n;
    }
    return true;
}

} // namespace

PacedServer::PacedServer(QByteArray body, qint64 rate, bool servesRanges)
    : body_(std::move(body))
    , rate_(rate)
    , ranges_(servesRanges)
{
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd_, 4);
    // sin_port stayed 0, so the system picks a free port, read back here before the thread starts.
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { serve(); });
}

PacedServer::~PacedServer()
{
    stop_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    // Joined first, so that no connection or thread is added while the lists below are walked. The
    // lock is dropped before the connection threads are joined, because answer() takes it to
    // finish.
    thread_.join();
    {
        std::lock_guard<std::mutex> lock(connectionsMutex_);
        for (int c : connections_)
            ::shutdown(c, SHUT_RDWR);
    }
    for (auto& t : connectionThreads_)
        t.join();
}

void PacedServer::serve()
{
    const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body_.size()) + "\r\n\r\n";
    while (!stop_) {
        const int c = ::accept(fd_, nullptr, nullptr);
        if (c < 0)
            return;
        if (ranges_) {
            std::lock_guard<std::mutex> lock(connectionsMutex_);
            connections_.push_back(c);
            connectionThreads_.emplace_back([this, c] { answer(c); });
            continue;
        }
        char buf[4096];
        QByteArray request;
        while (!request.contains("\r\n\r\n")) {
            const ssize_t n = ::recv(c, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            request.append(buf, n);
        }
        sendAll(c, head.constData(), head.size());
        send(c, body_.constData(), body_.size());
        ::close(c);
    }
}

void PacedServer::answer(int c)
{
    char buf[4096];
    QByteArray request;
    while (!request.contains("\r\n\r\n")) {
        const ssize_t n = ::recv(c, buf, sizeof buf, 0);
        if (n <= 0)
            break;
        request.append(buf, n);
    }
    const qint64 size = body_.size();
    // Both ends are inclusive. Of 1000 bytes, "200-299" sends 100, while "200-" and "200-5000"
    // both end at 999; a start of 1000 or more gets the whole body with 200.
    qint64 first = 0, last = size - 1;
    bool partial = false;
    static const QByteArray field = "\r\nrange: bytes=";
    const int at = request.toLower().indexOf(field);
    if (at >= 0) {
        const int from = at + int(field.size());
        const QByteArray spec = request.mid(from, request.indexOf("\r\n", from) - from).trimmed();
        const int dash = spec.indexOf('-');
        bool ok = dash > 0;
        const qint64 f = spec.left(dash).toLongLong(&ok);
        if (ok && f < size) {
            first = f;
            const QByteArray l = spec.mid(dash + 1);
            if (!l.isEmpty())
                last = std::min(size - 1, std::max(first, l.toLongLong()));
            partial = true;
        }
    }
    QByteArray head = partial ? "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " + QByteArray::number(first) + '-'
                                    + QByteArray::number(last) + '/' + QByteArray::number(size) + "\r\n"
                              : QByteArray("HTTP/1.1 200 OK\r\n");
    head += "Accept-Ranges: bytes\r\nContent-Length: " + QByteArray::number(last - first + 1) + "\r\n\r\n";
    if (sendAll(c, head.constData(), head.size()))
        send(c, body_.constData() + first, last - first + 1);
    // Unlisting and closing under one lock keeps the destructor from shutting down a descriptor
    // number already reused.
    std::lock_guard<std::mutex> lock(connectionsMutex_);
    std::erase(connections_, c);
    ::close(c);
}

void PacedServer::send(int c, const char* data, qint64 size)
{
    if (rate_ <= 0) {
        sendAll(c, data, size);
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    qint64 sent = 0;
    while (sent < size && !stop_) {
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Counted from the start, so a late wake-up is caught up. At 100000 bytes per second, 50
        // ms in, 5000 plus a 10 ms lead of 1000 are due.
        const qint64 due = std::min(size, qint64(elapsed * double(rate_)) + rate_ / 100);
        if (due > sent) {
            if (!sendAll(c, data + sent, due - sent))
                return;
            sent = due;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}
