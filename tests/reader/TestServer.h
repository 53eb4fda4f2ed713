#pragma once

// A scripted HTTP server on 127.0.0.1 for the reader's tests, plain or TLS.
// Each connection hands the first request head (up to the blank line) to
// the test's handler, which answers through the socket as it pleases:
// all at once, drop by drop, cut short or reset.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSslConfiguration>
#include <QString>
#include <QTcpServer>

#include <functional>
#include <memory>

class QTcpSocket;

class TestServer : public QObject {
public:
    using Handler = std::function<void(QTcpSocket* socket, const QByteArray& request)>;

    // With a TLS configuration the server speaks TLS; respondAtOnce calls
    // the handler as soon as a connection is there, without waiting for a
    // request (a hostile server that pushes data before being asked).
    explicit TestServer(Handler handler, const QSslConfiguration* tls = nullptr, bool respondAtOnce = false);
    ~TestServer() override;

    quint16 port() const { return server_->serverPort(); }
    QString url(const QString& pathAndQuery, const QString& scheme = QStringLiteral("http")) const;

    QList<QByteArray> requests;
    int connections = 0;

    // Canned answers.
    static QByteArray response(int status, const QByteArray& reason, const QByteArray& body,
                               const QByteArray& extraHeaders = {});
    static QByteArray chunked(const QByteArray& body, int chunkSize);
    // Writes the data a piece at a time, one piece per millisecond, then
    // closes (or leaves the connection open).
    static void drip(QTcpSocket* socket, const QByteArray& data, int pieceSize, bool closeAfter = true);
    // Sends an RST instead of an orderly close.
    static void reset(QTcpSocket* socket);

private:
    void onConnection(QTcpSocket* socket);

    Handler handler_;
    bool respondAtOnce_;
    std::unique_ptr<QTcpServer> server_;
};
