/*
 * Runs queued requests one at a time over a socket and reports each through signals.
 * startNextRequest() takes up the head of the queue, startGet() opens the connection, readSlice()
 * passes input to llhttp by way of processInput(), and deliverParsed() turns what the parser
 * collected into signals. A GET ends through completeGet(), failGet() or abort(), which let go of
 * the socket before they report. Each ending raises epoch_, which a Guard compares, so code that
 * follows a signal must return once alive() is false.
 */
#include "reader/HttpClient.h"

#include <llhttp.h>

#include <QSslSocket>
#include <QTcpSocket>

#include <utility>

// The response parser. llhttp reports pieces of the message through
// callbacks while it runs; they only collect, and the client reports what
// was collected once llhttp has returned, so that a slot which aborts or
// deletes the client never returns into the parser.
struct HttpClient::Parser {
    explicit Parser(HttpClient* c)
        : client(c)
    {
        llhttp_settings_init(&settings);
        settings.on_message_begin = &Parser::onMessageBegin;
        settings.on_status = &Parser::onStatus;
        settings.on_header_field = &Parser::onHeaderField;
        settings.on_header_value = &Parser::onHeaderValue;
        settings.on_header_value_complete = &Parser::onHeaderValueComplete;
        settings.on_headers_complete = &Parser::onHeadersComplete;
        settings.on_body = &Parser::onBody;
        settings.on_message_complete = &Parser::onMessageComplete;
        llhttp_init(&parser, HTTP_RESPONSE, &settings);
        parser.data = this;
    }

    static Parser* of(llhttp_t* p) { return static_cast<Parser*>(p->data); }

    // Counts the bytes of the status line and the header fields of one
    // message (trailers included); a field also costs its separators, so
    // that many empty fields count too.
    static int count(llhttp_t* p, size_t n)
    {
        Parser* self = of(p);
        self->headerBytes += qsizetype(n);
        if (self->headerBytes > maxHeaderBytes) {
            // Lets processInput() tell this stop from a syntax error, as both leave
            // llhttp_execute() with an error code.
            self->tooLarge = true;
            llhttp_set_error_reason(p, "response header too large");
            return HPE_USER;
        }
        return HPE_OK;
    }

    static int onMessageBegin(llhttp_t* p)
    {
        // Runs again for the response that follows an interim one, so each message starts with no
        // fields and with the full header allowance.
        Parser* self = of(p);
        self->reason.clear();
        self->field.clear();
        self->value.clear();
        self->fields.clear();
        self->headerBytes = 0;
        self->inHeaders = true;
        return HPE_OK;
    }
    static int onStatus(llhttp_t* p, const char* at, size_t n)
    {
        of(p)->reason.append(at, qsizetype(n));
        return count(p, n);
    }
    static int onHeaderField(llhttp_t* p, const char* at, size_t n)
    {
        Parser* self = of(p);
        // A field's four separator bytes are charged once, at the first piece of its name, while
        // field is still empty: "Age: 5" costs 4 + 3 + 1 = 8. A trailer's name is not stored, so
        // field would look empty at every piece; its four are charged when its value is complete.
        if (self->field.isEmpty() && self->inHeaders) {
            if (int e = count(p, 4))
                return e;
        }
        if (self->inHeaders)
            self->field.append(at, qsizetype(n));
        return count(p, n);
    }
    static int onHeaderValue(llhttp_t* p, const char* at, size_t n)
    {
        Parser* self = of(p);
        if (self->inHeaders)
            self->value.append(at, qsizetype(n));
        return count(p, n);
    }
    static int onHeaderValueComplete(llhttp_t* p)
    {
        Parser* self = of(p);
        if (self->inHeaders)
            self->fields.append({QString::fromLatin1(self->field), QString::fromLatin1(self->value).trimmed()});
        self->field.clear();
        self->value.clear();
        // Trailer fields are not kept but still cost their separators.
        return self->inHeaders ? HPE_OK : count(p, 4);
    }
    static int onHeadersComplete(llhttp_t* p)
    {
        Parser* self = of(p);
        HttpResponseHeader h(llhttp_get_status_code(p), QString::fromLatin1(self->reason),
                             llhttp_get_http_major(p), llhttp_get_http_minor(p));
        for (const auto& [k, v] : std::as_const(self->fields))
            h.addValue(k, v);
        self->fields.clear();
        self->inHeaders = false;
        self->client->headersToReport_.append(h);
        if (!h.isInterim())
            self->client->response_ = h;
        return HPE_OK;
    }
    static int onBody(llhttp_t* p, const char* at, size_t n)
    {
        HttpClient* c = of(p)->client;
        c->body_.append(at, qsizetype(n));
        c->bodyDone_ += qint64(n);
        c->bodyToAnnounce_ = true;
        return HPE_OK;
    }
    static int onMessageComplete(llhttp_t* p)
    {
        if (llhttp_get_status_code(p) / 100 == 1)
            return HPE_OK; // an interim response: the final one follows
        // Set before the pause, because processInput() takes HPE_PAUSED for a normal end only when
        // this flag is true.
        of(p)->client->responseComplete_ = true;
        // Whatever follows the final response is not ours to parse.
        return HPE_PAUSED;
    }

    HttpClient* client;
    llhttp_t parser;
    llhttp_settings_t settings;
    QByteArray reason;
    QByteArray field;
    QByteArray value;
    QList<QPair<QString, QString>> fields;
    qsizetype headerBytes = 0;
    bool inHeaders = true;
    bool tooLarge = false;
};

namespace {

// A request target goes into the request line as it is: no blanks, no
// control bytes, nothing that could end the line early.
bool isValidTarget(const QString& target)
{
    if (target.isEmpty())
        return false;
    for (QChar c : target)
        if (c.unicode() <= 0x20 || c.unicode() >= 0x7f)
            return false;
    return true;
}

// The host goes into the Host field, so blanks, control bytes and non-ASCII characters are
// refused. A colon passes, since an IPv6 address such as ::1 needs it; startGet() adds the
// brackets.
bool isValidHost(const QString& host)
{
    for (QChar c : host)
        if (c.unicode() <= 0x20 || c.unicode() >= 0x7f || c == u'/' || c == u'@')
            return false;
    return !host.isEmpty();
}

// A minute of silence is far beyond any live server's pause, and short
// enough that an unattended export does not hang on a dead one.
int defaultIdleMs = 60 * 1000;

} // namespace

int HttpClient::defaultIdleTimeout()
{
    return defaultIdleMs;
}

void HttpClient::setDefaultIdleTimeout(int ms)
{
    defaultIdleMs = ms;
}

HttpClient::HttpClient(QObject* parent)
    : QObject(parent)
    , idleTimeoutMs_(defaultIdleMs)
    , idleTimer_(new QTimer(this))
    , slices_(new QTimer(this))
{
    idleTimer_->setSingleShot(true);
    connect(idleTimer_, &QTimer::timeout, this, &HttpClient::onIdle);
    slices_->setSingleShot(true);
    slices_->setInterval(0);
    connect(slices_, &QTimer::timeout, this, &HttpClient::readSlice);
}

HttpClient::~HttpClient()
{
    // Nothing is reported from here: the owner is going away.
    releaseConnection();
}

int HttpClient::setHost(const QString& host, quint16 port)
{
    Request r;
    r.kind = Request::SetHost;
    r.host = host;
    r.port = port;
    return enqueue(std::move(r));
}

int HttpClient::setSocket(QTcpSocket* socket)
{
    Request r;
    r.kind = Request::SetSocket;
    r.socket = socket;
    // Noted now, because a QPointer reads as null both when null was passed and when the socket
    // was destroyed while the request waited; startGet() has to tell the two apart.
    r.socketGiven = socket != nullptr;
    return enqueue(std::move(r));
}

int HttpClient::get(const QString& target)
{
    Request r;
    r.kind = Request::Get;
    r.target = target;
    return enqueue(std::move(r));
}

int HttpClient::getRange(const QString& target, qint64 first, qint64 last)
{
    Request r;
    r.kind = Request::Get;
    r.target = target;
    // 0 and 99 give "bytes=0-99", 500 and -1 give "bytes=500-", while 10 and 5 are marked invalid.
    // The caller still gets an id, and the refusal comes as a failed request.
    if (first >= 0 && (last < 0 || last >= first))
        r.range = "bytes=" + QByteArray::number(first) + '-' + (last >= 0 ? QByteArray::number(last) : QByteArray());
    else
        r.range = "invalid"; // refused in startGet(), as an invalid target is
    return enqueue(std::move(r));
}

int HttpClient::currentId() const
{
    return running_ && !queue_.isEmpty() ? queue_.first().id : 0;
}

QByteArray HttpClient::readAll()
{
    return std::exchange(body_, QByteArray());
}

int HttpClient::enqueue(Request r)
{
    r.id = ++lastId_;
    const int id = r.id;
    queue_.append(std::move(r));
    scheduleNext();
    return id;
}

void HttpClient::scheduleNext()
{
    // One queued call is enough for any number of requests added in the same turn, since
    // finishCurrent() schedules the next. After an abort() the outstanding call may find an empty
    // queue and then does nothing.
    if (startScheduled_)
        return;
    startScheduled_ = true;
    QMetaObject::invokeMethod(this, &HttpClient::startNextRequest, Qt::QueuedConnection);
}

void HttpClient::startNextRequest()
{
    // Cleared before the test, so that later requests can post a call again. A call that arrives
    // while a request runs just returns; finishCurrent() posts another.
    startScheduled_ = false;
    if (running_ || queue_.isEmpty())
        return;
    running_ = true;
    // A copy, because the queue's own entry goes away in finishCurrent() or abort() while r is
    // still in use here.
    const Request r = queue_.first();
    Guard g(this);
    emit requestStarted(r.id);
    if (!g.alive())
        return;
    switch (r.kind) {
    case Request::SetHost:
        host_ = r.host;
        port_ = r.port;
        finishCurrent(false);
        break;
    case Request::SetSocket:
        userSocket_ = r.socket;
        userSocketSet_ = r.socketGiven;
        finishCurrent(false);
        break;
    case Request::Get:
        startGet(r.target, r.range);
        break;
    }
}

void HttpClient::startGet(const QString& target, const QByteArray& range)
{
    // Cleared before the checks below, so that an error they report through failGet() is not
    // wiped. Body bytes of the previous GET that were not taken with readAll() are lost here.
    error_ = NoError;
    errorString_.clear();
    response_ = HttpResponseHeader();
    body_.clear();
    bodyDone_ = 0;
    bodyToAnnounce_ = false;
    responseComplete_ = false;
    headersToReport_.clear();
    parseError_ = NoError;
    parseErrorText_.clear();
    parser_ = std::make_unique<Parser>(this);

    if (!isValidHost(host_)) {
        failGet(HostNotFound, host_.isEmpty() ? tr("No host set") : tr("Invalid host name %1").arg(host_));
        return;
    }
    if (!isValidTarget(target)) {
        failGet(UnknownError, tr("Invalid request target"));
        return;
    }
    if (range == "invalid") {
        failGet(UnknownError, tr("Invalid byte range"));
        return;
    }
    if (userSocketSet_) {
        // A socket that was handed over and is gone must not be replaced
        // silently by a plain one.
        if (!userSocket_) {
            failGet(UnknownError, tr("The connection's socket no longer exists"));
            return;
        }
        socket_ = userSocket_;
        ownSocket_ = false;
    } else {
        socket_ = new QTcpSocket; // no parent: released with deleteLater()
        ownSocket_ = true;
    }

    const quint16 defaultPort = qobject_cast<QSslSocket*>(socket_.data()) ? 443 : 80;
    // On port 8080 the host ::1 becomes "[::1]:8080". Port 443 is left out for a QSslSocket but
    // written for a plain socket, and port 80 the other way round.
    QString hostField = host_.contains(u':') ? u'[' + host_ + u']' : host_;
    if (port_ != defaultPort)
        hostField += u':' + QString::number(port_);
    // toLatin1() loses nothing, as both checks above admit only characters from 0x21 to 0x7e. The
    // text waits in request_ until onConnected() writes it.
    request_ = "GET " + target.toLatin1() + " HTTP/1.1\r\nHost: " + hostField.toLatin1()
               + "\r\nConnection: close\r\n" + (range.isEmpty() ? QByteArray() : "Range: " + range + "\r\n") + "\r\n";

    attachSocket();
    Guard g(this);
    if (!setState(HostLookup))
        return;
    // Started before connecting, so that a name lookup or connection attempt that hangs also runs
    // into the idle limit.
    touch();
    socket_->connectToHost(host_, port_);
}

void HttpClient::touch()
{
    if (idleTimeoutMs_ > 0)
        idleTimer_->start(idleTimeoutMs_);
}

void HttpClient::onIdle()
{
    if (!socket_)
        return;
    failGet(TimedOut, tr("No data from %1 for %2 s").arg(host_, QString::number(idleTimeoutMs_ / 1000.0)));
}

void HttpClient::finishCurrent(bool failed)
{
    if (!running_ || queue_.isEmpty())
        return;
    const Request r = queue_.takeFirst();
    running_ = false;
    ++epoch_;
    // Emptied before requestFinished() is emitted, so a request that a slot queues in reply is
    // kept. The queue is then not empty below, and scheduleNext() is called in place of done().
    if (failed)
        queue_.clear();
    QPointer<HttpClient> self(this);
    emit requestFinished(r.id, failed);
    if (!self)
        return;
    if (!running_ && queue_.isEmpty())
        emit done(failed);
    else
        scheduleNext();
}

void HttpClient::failGet(Error error, const QString& text)
{
    error_ = error;
    errorString_ = text;
    // Closing is announced only if the connection had been established. A failure during the
    // lookup goes from HostLookup straight to Unconnected, and one found by the checks in
    // startGet(), with the state already Unconnected, changes no state at all.
    const bool wasConnected = state_ == Sending || state_ == Reading || state_ == Connected;
    releaseConnection();
    Guard g(this);
    if (wasConnected && !setState(Closing))
        return;
    if (!setState(Unconnected))
        return;
    finishCurrent(true);
}

void HttpClient::completeGet()
{
    releaseConnection();
    Guard g(this);
    if (!setState(Closing) || !setState(Unconnected))
        return;
    finishCurrent(false);
}

// An unchanged state sends no signal and counts as success. False means that a slot ended the
// request or deleted the client, so the caller must return without touching a member.
bool HttpClient::setState(State s)
{
    if (state_ == s)
        return true;
    state_ = s;
    Guard g(this);
    emit stateChanged(s);
    return g.alive();
}

void HttpClient::abort()
{
    error_ = Aborted;
    errorString_ = tr("Request aborted");
    if (queue_.isEmpty())
        return;
    ++epoch_;
    QList<Request> pending;
    // Swapped out first, so that requests queued by slots during the signals below are not
    // finished along with the old ones; they run later from the event loop.
    pending.swap(queue_);
    running_ = false;
    const bool wasConnected = state_ == Sending || state_ == Reading || state_ == Connected;
    releaseConnection();
    body_.clear();

    // A QPointer and not a Guard: a slot may queue and abort new work, which moves epoch_, and the
    // remaining old ids must still be reported.
    QPointer<HttpClient> self(this);
    if (wasConnected && state_ != Closing) {
        state_ = Closing;
        emit stateChanged(Closing);
        if (!self)
            return;
    }
    if (state_ != Unconnected) {
        state_ = Unconnected;
        emit stateChanged(Unconnected);
        if (!self)
            return;
    }
    for (const Request& r : std::as_const(pending)) {
        emit requestFinished(r.id, true);
        if (!self)
            return;
    }
    emit done(true);
}

void HttpClient::attachSocket()
{
    QTcpSocket* s = socket_;
    s->setReadBufferSize(inputSliceSize);
    connect(s, &QAbstractSocket::stateChanged, this, &HttpClient::onSocketStateChanged);
    connect(s, &QAbstractSocket::connected, this, &HttpClient::onConnected);
    connect(s, &QIODevice::bytesWritten, this, &HttpClient::onBytesWritten);
    connect(s, &QIODevice::readyRead, this, &HttpClient::onReadyRead);
    connect(s, &QAbstractSocket::errorOccurred, this, &HttpClient::onSocketError);
    connect(s, &QAbstractSocket::disconnected, this, &HttpClient::onDisconnected);
}

void HttpClient::releaseConnection()
{
    if (!socket_)
        return;
    idleTimer_->stop();
    slices_->stop();
    QTcpSocket* s = socket_;
    socket_ = nullptr;
    disconnect(s, nullptr, this, nullptr);
    // Closed from the event loop: this may run inside one of the socket's
    // own notifications, and a TLS socket does not survive being aborted
    // there. Nothing of it is read any more.
    if (ownSocket_)
        s->deleteLater(); // its destruction aborts the connection
    else
        QMetaObject::invokeMethod(s, &QAbstractSocket::abort, Qt::QueuedConnection);
    ownSocket_ = false;
}

void HttpClient::onSocketStateChanged(QAbstractSocket::SocketState s)
{
    if (s == QAbstractSocket::ConnectingState && state_ == HostLookup)
        setState(Connecting);
}

void HttpClient::onConnected()
{
    if (!socket_)
        return;
    Guard g(this);
    touch();
    if (!setState(Sending))
        return;
    socket_->write(request_);
}

void HttpClient::onBytesWritten()
{
    if (!socket_)
        return;
    touch();
    if (state_ == Sending && socket_->bytesToWrite() == 0)
        setState(Reading);
}

void HttpClient::onReadyRead()
{
    // A slice already on its way takes this data too.
    if (!slices_->isActive())
        readSlice();
}

void HttpClient::readSlice()
{
    if (!socket_)
        return;
    const QByteArray data = socket_->read(inputSliceSize);
    if (data.isEmpty())
        return;
    touch();
    Guard g(this);
    // A server may answer before onBytesWritten() has seen the request leave, so Reading can be
    // entered here as well.
    if (state_ == Sending && !setState(Reading))
        return;
    processInput(data);
    // readyRead() is not emitted again for bytes the socket already holds, so the timer comes back
    // for the rest; without it a response could stall until the idle limit.
    if (g.alive() && socket_ && socket_->bytesAvailable() > 0)
        slices_->start();
}

void HttpClient::onSocketError(QAbstractSocket::SocketError e)
{
    if (!socket_)
        return;
    switch (e) {
    // Not yet a failure: a body framed only by the end of the connection is complete at this
    // point, and endOfInput() finds out.
    case QAbstractSocket::RemoteHostClosedError:
        endOfInput();
        return;
    case QAbstractSocket::HostNotFoundError:
        failGet(HostNotFound, tr("Host %1 not found").arg(host_));
        return;
    case QAbstractSocket::ConnectionRefusedError:
        failGet(ConnectionRefused, tr("Connection refused"));
        return;
    case QAbstractSocket::SslHandshakeFailedError:
        failGet(UnknownError, tr("TLS handshake failed: %1").arg(socket_->errorString()));
        return;
    default:
        failGet(UnknownError, socket_->errorString());
        return;
    }
}

void HttpClient::onDisconnected()
{
    if (socket_)
        endOfInput();
}

void HttpClient::endOfInput()
{
    Guard g(this);
    // Read whole and not in slices, because each way out of this method ends the request and no
    // later turn would fetch the rest.
    const QByteArray rest = socket_->readAll();
    if (!rest.isEmpty()) {
        processInput(rest);
        if (!g.alive())
            return;
    }
    // A body that runs to the end of the connection is complete now; any
    // other message that is still open was cut short.
    llhttp_finish(&parser_->parser);
    // llhttp_finish() calls onMessageComplete() for a body that runs to the close, which sets this
    // flag. With a Content-Length of 100 and only 60 bytes received it stays false, and the
    // request fails.
    if (responseComplete_) {
        deliverParsed();
        return;
    }
    failGet(UnexpectedClose, tr("Connection closed before the response was complete"));
}

void HttpClient::processInput(const QByteArray& data)
{
    if (parseError_ == NoError && !responseComplete_) {
        const llhttp_errno_t e = llhttp_execute(&parser_->parser, data.constData(), size_t(data.size()));
        if (e == HPE_PAUSED_UPGRADE) {
            parseError_ = InvalidResponseHeader;
            parseErrorText_ = tr("Unexpected protocol switch in HTTP response");
        } else if (e != HPE_OK && !(e == HPE_PAUSED && responseComplete_)) {
            parseError_ = InvalidResponseHeader;
            parseErrorText_ = parser_->tooLarge
                                  ? tr("HTTP response header too large")
                                  : tr("Invalid HTTP response: %1")
                                        .arg(QString::fromLatin1(llhttp_get_error_reason(&parser_->parser)));
        }
    }
    // Report what arrived before an error too: it is part of the stream.
    if (!deliverParsed())
        return;
    // Reached only if the request survived the signals, so a slot's abort() is not followed by a
    // second failure.
    if (parseError_ != NoError)
        failGet(parseError_, parseErrorText_);
}

bool HttpClient::deliverParsed()
{
    Guard g(this);
    while (!headersToReport_.isEmpty()) {
        const HttpResponseHeader h = headersToReport_.takeFirst();
        emit responseHeaderReceived(h);
        if (!g.alive())
            return false;
    }
    if (bodyToAnnounce_) {
        bodyToAnnounce_ = false;
        emit readyRead(response_);
        if (!g.alive())
            return false;
        // A total of 0 stands for an unknown length, as with a chunked body.
        const qint64 total = response_.hasContentLength() ? response_.contentLength() : 0;
        emit dataReadProgress(bodyDone_, total);
        if (!g.alive())
            return false;
    }
    // Comes last, so that headers and body are announced before requestFinished(). The result is
    // false even on success: the request is over and the caller must stop.
    if (responseComplete_) {
        completeGet();
        return false;
    }
    return true;
}
