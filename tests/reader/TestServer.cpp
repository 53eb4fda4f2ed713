/*
 * Listens on a free local port and hands each connection to the test's handler, either at once or
 * when a complete request head has arrived. The handler answers through the socket, often with the
 * static helpers, which build whole responses or control how the bytes leave. Everything runs on
 * the event loop, so a test has to keep that loop running for the server to make progress.
 */
#include "TestServer.h"

#include <QSslServer>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

#include <sys/socket.h>

TestServer::TestServer(Handler handler, const QSslConfiguration* tls, bool respondAtOnce)
    : handler_(std::move(handler))
    , respondAtOnce_(respondAtOnce)
{
    // The configuration is used only during construction; the pointer is not kept.
    if (tls) {
        auto* s = new QSslServer;
        s->setSslConfiguration(*tls);
        // The client refusing the certificate is expected; the server
        // side's view of it does not matter.
        server_.reset(s);
    } else {
        server_ = std::make_unique<QTcpServer>();
    }
    connect(server_.get(), &QTcpServer::pendingConnectionAvailable, this, [this] {
        while (QTcpSocket* s = server_->nextPendingConnection())
            onConnection(s);
    });
    // Port 0 lets the system pick a free port, which port() and url() then report.
    server_->listen(QHostAddress(QHostAddress::LocalHost), 0);
}

TestServer::~TestServer() = default;

QString TestServer::url(const QString& pathAndQuery, const QString& scheme) const
{
    // The path goes in last, so that an escape such as %20 in it is not taken for a place marker
    // by a later arg().
    return QStringLiteral("%1://127.0.0.1:%2%3").arg(scheme).arg(port()).arg(pathAndQuery);
}

void TestServer::onConnection(QTcpSocket* socket)
{
    ++connections;
    socket->setParent(this);
    if (respondAtOnce_) {
        handler_(socket, {});
        return;
    }
    // The head may arrive in several reads, so the buffer and the flag are shared with the slot
    // and live as long as its connection.
    auto buffer = std::make_shared<QByteArray>();
    auto answered = std::make_shared<bool>(false);
    connect(socket, &QIODevice::readyRead, this, [this, socket, buffer, answered] {
        buffer->append(socket->readAll());
        const qsizetype end = buffer->indexOf("\r\n\r\n");
        // Only the first head on a connection is answered; whatever follows is collected but
        // starts no second call.
        if (*answered || end < 0)
            return;
        *answered = true;
        const QByteArray head = buffer->left(end + 4);
        requests.append(head);
        handler_(socket, head);
    });
}

// Each line in extraHeaders must bring its own line ending, because the blank line follows
// directly.
QByteArray TestServer::response(int status, const QByteArray& reason, const QByteArray& body,
                                const QByteArray& extraHeaders)
{
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\nContent-Length: "
           + QByteArray::number(body.size()) + "\r\n" + extraHeaders + "\r\n" + body;
}

QByteArray TestServer::chunked(const QByteArray& body, int chunkSize)
{
    QByteArray out = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    for (qsizetype i = 0; i < body.size(); i += chunkSize) {
        const QByteArray piece = body.mid(i, chunkSize);
        // Chunk sizes are written in hexadecimal: a body of 40 bytes in chunks of 16 gives the
        // sizes 10, 10 and 8, then the closing 0. chunkSize must be above zero, as the loop
        // advances by it.
        out += QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
    }
    return out + "0\r\n\r\n";
}

void TestServer::drip(QTcpSocket* socket, const QByteArray& data, int pieceSize, bool closeAfter)
{
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1); // each piece a segment of its own
    auto* timer = new QTimer(socket);
    timer->setTimerType(Qt::PreciseTimer);
    auto offset = std::make_shared<qsizetype>(0);
    QObject::connect(timer, &QTimer::timeout, socket, [=] {
        // The client may have gone; writing on is no test of it.
        if (socket->state() != QAbstractSocket::ConnectedState) {
            timer->stop();
            return;
        }
        // The close takes a tick of its own after the last piece: 10000 bytes in pieces of 4096
        // are written in three ticks and closed in the fourth.
        if (*offset >= data.size()) {
            timer->stop();
            if (closeAfter)
                socket->disconnectFromHost();
            return;
        }
        socket->write(data.mid(*offset, pieceSize));
        socket->flush();
        *offset += pieceSize;
    });
    timer->start(1);
}

void TestServer::reset(QTcpSocket* socket)
{
    socket->flush();
    // Lingering switched on with a time of zero makes the close send an RST, so it has to be set
    // before abort() closes the descriptor.
    const linger l {1, 0};
    ::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &l, sizeof l);
    socket->abort();
}
