#pragma once

#include "reader/HttpResponseHeader.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <memory>

class QTcpSocket;

// A small HTTP/1.1 client for fetching one resource at a time.
//
// Work is queued as requests, each with an id: setHost() and setSocket()
// change the connection settings, get() fetches a request target (path and
// query, already encoded) from the current host. Requests run one after the
// other from the event loop, never inside the call that queued them; each
// reports requestStarted(id) and exactly one requestFinished(id, error),
// and done(error) follows when the queue runs empty. A failed request
// drops the requests queued behind it without signals, while abort()
// finishes every pending request with an error, current one first, so that
// a caller waiting for any of them hears of it.
//
// A GET opens a connection, sends "GET <target> HTTP/1.1" with Host and
// "Connection: close" and nothing else (getRange() adds its Range field),
// and reads one response: interim 1xx
// responses and the final one are each reported by responseHeaderReceived;
// the final response's body, whether framed by Content-Length, chunked or
// ended by the close of the connection, is buffered and announced by
// readyRead until the caller takes it with readAll(). Redirects are not
// followed. A body cut short by the connection, an unparsable response and
// a status line with header fields larger than maxHeaderBytes are errors.
//
// Without setSocket() the client opens its own QTcpSocket; a socket given
// to it stays its owner's and is driven like a plain TCP socket (connect,
// write, read, close), which lets a TLS socket take its place.
//
// A connection that brings nothing for idleTimeout() milliseconds (a server
// that accepts and then stays silent, or stalls in the middle of a body)
// fails its request instead of waiting for ever.
//
// Input is taken from the socket at most inputSliceSize bytes per
// event-loop turn, and the socket's own buffer is held to that size too:
// however fast the server sends, one notification parses and announces a
// bounded amount, the rest waits in the kernel (where TCP slows the sender
// down), and the owner's thread gets back to its other work in between.
//
// Every signal may be answered by a slot that aborts the client or deletes
// it together with its owner; the client notices and returns at once.
// Sockets are released with deleteLater() so that none is freed while its
// own notification is on the stack. Single-threaded (the owner's thread).
class HttpClient : public QObject {
    Q_OBJECT
public:
    enum State {
        Unconnected = 0,
        HostLookup = 1,
        Connecting = 2,
        Sending = 3,
        Reading = 4,
        Connected = 5,
        Closing = 6,
    };
    Q_ENUM(State)

    enum Error {
        NoError,
        UnknownError,
        HostNotFound,
        ConnectionRefused,
        UnexpectedClose,
        InvalidResponseHeader,
        Aborted,
        TimedOut,
    };
    Q_ENUM(Error)

    // Status line and header fields of one response, trailers included.
    static constexpr qsizetype maxHeaderBytes = 64 * 1024;
    // What one event-loop turn takes from the socket.
    static constexpr qint64 inputSliceSize = 16 * 1024;

    explicit HttpClient(QObject* parent = nullptr);
    ~HttpClient() override;

    // Milliseconds without any progress on the connection before its
    // request fails; 0 waits for ever. New clients start with the default.
    int idleTimeout() const { return idleTimeoutMs_; }
    void setIdleTimeout(int ms) { idleTimeoutMs_ = ms; }
    static int defaultIdleTimeout();
    static void setDefaultIdleTimeout(int ms);

    int setHost(const QString& host, quint16 port = 80);
    // Null returns to a socket of the client's own.
    int setSocket(QTcpSocket* socket);
    int get(const QString& target);
    // As get(), asking only for the bytes from `first` to `last` (both
    // included; -1 for the end of the resource) with a Range field. The
    // server may answer 206 with those bytes or 200 with all of them: the
    // caller tells the two apart (see HttpRange.h).
    int getRange(const QString& target, qint64 first, qint64 last = -1);
    void abort();

    State state() const { return state_; }
    Error error() const { return error_; }
    QString errorString() const { return errorString_; }
    // Id of the running request, or 0.
    int currentId() const;
    bool hasPendingRequests() const { return !queue_.isEmpty(); }
    // The final response of the last GET (invalid before one arrived).
    HttpResponseHeader lastResponse() const { return response_; }

    qint64 bytesAvailable() const { return body_.size(); }
    QByteArray readAll();

signals:
    void stateChanged(int state);
    void requestStarted(int id);
    void requestFinished(int id, bool error);
    void responseHeaderReceived(const HttpResponseHeader& resp);
    void readyRead(const HttpResponseHeader& resp);
    void dataReadProgress(qint64 done, qint64 total);
    void done(bool error);

private:
    struct Request {
        enum Kind { SetHost, SetSocket, Get } kind = SetHost;
        int id = 0;
        QString host;
        quint16 port = 0;
        QPointer<QTcpSocket> socket;
        bool socketGiven = false;
        QString target;
        QByteArray range; // the Range field's value, empty for none
    };
    struct Parser;
    friend struct Parser;

    // Holds the client and the current request; alive() turns false once
    // the client is gone or that request has ended.
    class Guard {
    public:
        explicit Guard(HttpClient* c)
            : client_(c)
            , epoch_(c->epoch_)
        {
        }
        bool alive() const { return client_ && client_->epoch_ == epoch_; }

    private:
        QPointer<HttpClient> client_;
        quint64 epoch_;
    };

    int enqueue(Request r);
    void scheduleNext();
    void startNextRequest();
    void startGet(const QString& target, const QByteArray& range);
    void finishCurrent(bool failed);
    void failGet(Error error, const QString& text);
    bool setState(State s);

    void attachSocket();
    void releaseConnection();

    void onSocketStateChanged(QAbstractSocket::SocketState s);
    void onConnected();
    void onBytesWritten();
    void onReadyRead();
    // Parses the next slice of what the socket holds; comes back from the
    // event loop while more is there.
    void readSlice();
    void onSocketError(QAbstractSocket::SocketError e);
    void onDisconnected();
    void endOfInput();

    // Restarts the wait for the connection's next sign of life.
    void touch();
    void onIdle();

    void processInput(const QByteArray& data);
    bool deliverParsed();
    void completeGet();

    QList<Request> queue_;
    int lastId_ = 0;
    bool running_ = false;
    bool startScheduled_ = false;
    quint64 epoch_ = 0;

    QString host_;
    quint16 port_ = 80;
    QPointer<QTcpSocket> userSocket_;
    bool userSocketSet_ = false;
    QPointer<QTcpSocket> socket_; // the socket of the running GET
    bool ownSocket_ = false;

    State state_ = Unconnected;
    Error error_ = NoError;
    QString errorString_;

    QByteArray request_;
    std::unique_ptr<Parser> parser_;
    Error parseError_ = NoError;
    QString parseErrorText_;
    QList<HttpResponseHeader> headersToReport_;
    HttpResponseHeader response_;
    QByteArray body_;
    qint64 bodyDone_ = 0;
    bool bodyToAnnounce_ = false;
    bool responseComplete_ = false;

    int idleTimeoutMs_;
    QTimer* idleTimer_;
    QTimer* slices_; // zero-interval: the next slice of a busy socket
};
