#include "reader/QUrlReader.h"

#include "fgraph/Connection.h"
#include "fgraph/Graph.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qsizetype fileBlockSize = 8192;
// What one event-loop turn reads from a local file: small enough that the
// decoding behind it never holds the GUI thread for long.
constexpr qsizetype fileSliceSize = 64 * 1024;

QString& trustedCaFileSetting()
{
    static QString path;
    return path;
}

// The request target: path and query as encoded in the URL. The fragment
// stays with the client, as it always should.
QString requestTarget(const QUrl& url)
{
    QString target = QString::fromLatin1(
        url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment));
    if (!target.startsWith(u'/'))
        target.prepend(u'/');
    return target;
}

bool hasDotSegment(const QString& name)
{
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    const QStringList segments = name.split(separators);
    return std::any_of(segments.begin(), segments.end(),
                       [](const QString& s) { return s == u"." || s == u".."; });
}

} // namespace

QUrlReaderOutputPin::QUrlReaderOutputPin(fg::FilterNode* node)
    : Pin("output", node, fg::PinDirection::Output, fg::PinState::WaitIO)
    , type_ {"application/ogg", 4, 0, 0}
{
}

QUrlReaderOutputPin::~QUrlReaderOutputPin() = default;

void QUrlReaderOutputPin::onProcess() {}

QUrlReader::QUrlReader(QObject* parent, const char* name)
    : QObject(parent)
    , fg::FilterNode(name ? name : "", fg::NodeType::Reader)
    , outputPin_(new QUrlReaderOutputPin(this))
{
    setObjectName(QString::fromLatin1(name));
    addPin(outputPin_);
    slices_.setSingleShot(true);
    slices_.setInterval(0);
    connect(&slices_, &QTimer::timeout, this, &QUrlReader::readSlice);
    connect(&http_, &HttpClient::requestStarted, this, &QUrlReader::requestStarted);
    connect(&http_, &HttpClient::stateChanged, this, &QUrlReader::connectionStateChanged);
    connect(&http_, &HttpClient::readyRead, this, &QUrlReader::readyRead);
    connect(&http_, &HttpClient::dataReadProgress, this, &QUrlReader::dataProgress);
    connect(&http_, &HttpClient::requestFinished, this, &QUrlReader::requestFinished);
    connect(&http_, &HttpClient::responseHeaderReceived, this, &QUrlReader::responseHeaderReceived);
}

QUrlReader::~QUrlReader()
{
    // Abandon the transfer without a word: nobody is to hear from a reader
    // that is going away.
    disconnect(&http_, nullptr, this, nullptr);
    if (sslSocket_) {
        // The socket may be in the middle of a notification of its own
        // (this destruction may come from a slot it set off), so it is
        // released from the event loop, not with the reader's children.
        sslSocket_->disconnect();
        sslSocket_->setParent(nullptr);
        sslSocket_->deleteLater(); // its destruction aborts the connection
        sslSocket_ = nullptr;
    }
    if (cacheFile_.isOpen())
        cacheFile_.remove();
}

QUrlReader* QUrlReader::fromNode(fg::FilterNode* node)
{
    return qobject_cast<QUrlReader*>(dynamic_cast<QObject*>(node));
}

void QUrlReader::setTrustedCaFile(const QString& path)
{
    trustedCaFileSetting() = path;
}

QString QUrlReader::trustedCaFile()
{
    return trustedCaFileSetting();
}

QString QUrlReader::cacheName(const QUrl& url)
{
    QString name = url.path(QUrl::PrettyDecoded);
    if (url.hasQuery())
        name += u'?' + url.query(QUrl::PrettyDecoded);
    name.replace(u'?', u'_');
    name.replace(u'-', u'_');
    return name;
}

bool QUrlReader::isSafeCacheName(const QString& name)
{
    if (!name.startsWith(u'/'))
        return false; // the lookup would name cacheDir itself or a sibling of it
    const QString decoded = QUrl::fromPercentEncoding(name.toUtf8());
    for (const QString& form : {name, decoded})
        if (form.contains(QChar(0)) || hasDotSegment(form))
            return false;
    return true;
}

QString QUrlReader::stateName(int state)
{
    switch (state) {
    case HttpClient::Unconnected: return QStringLiteral("Unconnected");
    case HttpClient::HostLookup: return QStringLiteral("Host lookup");
    case HttpClient::Connecting: return QStringLiteral("Connecting");
    case HttpClient::Sending: return QStringLiteral("Sending");
    case HttpClient::Reading: return QStringLiteral("Reading");
    case HttpClient::Connected: return QStringLiteral("Connected");
    case HttpClient::Closing: return QStringLiteral("Closing");
    }
    return QStringLiteral("Unknown state!");
}

void QUrlReader::start()
{
    // Once only: a second start would run two transfers into one pin.
    if (started_)
        return;
    started_ = true;
    bytesDone_ = 0;

    QUrl url(url_);
    const QString name = cacheName(url);
    // Without a directory the lookup would be the URL's path itself.
    if (useCache_ && (cacheDir_.isEmpty() || !isSafeCacheName(name)))
        useCache_ = false;
    if (useCache_ && QFileInfo(cacheDir_ + name).isFile())
        url = QUrl::fromLocalFile(cacheDir_ + name);

    const QString scheme = url.scheme();
    if (scheme == u"file" || scheme.isEmpty()) {
        openLocalFile(scheme.isEmpty() ? url.path() : url.toLocalFile());
        slices_.start();
        return;
    }

    if (useCache_) {
        if (!QFileInfo(cacheDir_).isDir() && !QDir().mkdir(cacheDir_))
            useCache_ = false;
        if (useCache_) {
            cacheFile_.close();
            cacheFile_.setFileName(cacheDir_ + u'/' + name);
            if (!cacheFile_.open(QIODevice::WriteOnly | QIODevice::Truncate))
                useCache_ = false;
        }
    }

    quint16 port = 80;
    if (scheme == u"https") {
        port = 443;
        sslSocket_ = new TlsSocket(this);
        connect(sslSocket_, &TlsSocket::connectionVerificationDone, this, &QUrlReader::checkCertError);
        const QString local = QStringLiteral("./cacert.pem");
        sslSocket_->setCaFile(QFileInfo::exists(local) ? local : trustedCaFile());
        http_.setSocket(sslSocket_);
    }
    if (url.port() != -1)
        port = quint16(url.port());
    setHostId_ = http_.setHost(url.host(QUrl::EncodeUnicode), port);
    getId_ = http_.get(requestTarget(url));
}

void QUrlReader::openLocalFile(const QString& path)
{
    // Opened without blocking and checked on the open descriptor: a FIFO
    // or a device must fail like a missing file, not hang or stream forever.
    // A failure is reported by the first slice, from the event loop.
    const QByteArray native = QFile::encodeName(path);
    if (path.isEmpty() || path.contains(QChar(0))) {
        pendingFailure_ = tr("Cannot open \"%1\"").arg(path);
        return;
    }
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        pendingFailure_ = tr("Cannot open %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        pendingFailure_ = tr("Cannot open %1: not a regular file").arg(path);
        return;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (!localFile_.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        pendingFailure_ = tr("Cannot open %1: %2").arg(path, localFile_.errorString());
        return;
    }
    localPath_ = path;
    localSize_ = localFile_.size();
}

void QUrlReader::readSlice()
{
    if (finished_)
        return;
    if (!pendingFailure_.isEmpty()) {
        finishTransfer(true, pendingFailure_);
        return;
    }
    if (cancelled_) {
        finishTransfer(true);
        return;
    }
    char block[fileBlockSize];
    for (qsizetype sliced = 0; sliced < fileSliceSize;) {
        const qint64 n = localFile_.read(block, fileBlockSize);
        if (n < 0) {
            finishTransfer(true, tr("Cannot read %1: %2").arg(localPath_, localFile_.errorString()));
            return;
        }
        if (n == 0) {
            finishTransfer(false);
            return;
        }
        if (!pushData(block, n, localSize_))
            return; // destroyed by a slot
        if (finished_)
            return;
        if (cancelled_) {
            finishTransfer(true);
            return;
        }
        sliced += n;
    }
    slices_.start();
}

bool QUrlReader::pushData(const char* data, qsizetype size, qint64 total)
{
    QPointer<QUrlReader> self(this);
    bytesDone_ += size;
    emit downloadStatus(int(bytesDone_), int(total));
    if (!self)
        return false;
    // After a cancel nothing more enters the graph or the cache.
    if (cancelled_ || finished_)
        return true;

    if (useCache_ && cacheFile_.isOpen() && cacheFile_.write(data, size) != size)
        dropCacheCopy();

    fg::Connection* connection = outputPin_->connection();
    const qsizetype blockMax = connection && connection->bufferSize() ? connection->bufferSize() : fileBlockSize;
    for (qsizetype offset = 0; offset < size;) {
        const qsizetype blockSize = std::min(size - offset, blockMax);
        if (fg::Sample* s = outputPin_->takeSample()) {
            std::memcpy(s->data, data + offset, size_t(blockSize));
            s->length = uint32_t(blockSize);
            outputPin_->deliverSample(s);
            outputPin_->setState(fg::PinState::WaitIO);
            if (outputPin_->state() != fg::PinState::EndOfData)
                outputPin_->setReady(false);
        }
        if (graph())
            graph()->process();
        if (!self)
            return false;
        offset += blockSize;
    }
    return true;
}

void QUrlReader::dropCacheCopy()
{
    // A copy with a hole in it must never pass for the recording.
    cacheFile_.remove();
    useCache_ = false;
}

void QUrlReader::finishTransfer(bool failed, const QString& text)
{
    if (finished_)
        return;
    finished_ = true;
    QPointer<QUrlReader> self(this);
    outputPin_->setState(fg::PinState::EndOfData);
    if (failed) {
        if (useCache_ && cacheFile_.exists())
            cacheFile_.remove();
        useCache_ = false;
        emit downloadState(text.isEmpty() ? http_.errorString() : text);
        if (!self)
            return;
    } else {
        if (graph())
            graph()->process();
        if (useCache_ && cacheFile_.isOpen()) {
            if (cacheFile_.flush())
                cacheFile_.close();
            else
                dropCacheCopy();
        }
    }
    emit downloadComplete();
}

void QUrlReader::readyRead(const HttpResponseHeader& resp)
{
    const QByteArray data = http_.readAll();
    if (data.isEmpty() || finished_ || !httpFailure_.isEmpty())
        return;
    pushData(data.constData(), data.size(), resp.hasContentLength() ? int(resp.contentLength()) : -1);
}

void QUrlReader::responseHeaderReceived(const HttpResponseHeader& resp)
{
    if (resp.statusCode() == 100) {
        emit provisionalResponse();
        return;
    }
    if (resp.isInterim() || resp.statusCode() / 100 == 2)
        return;
    // An error page is not the recording: fail before any of it is pushed
    // or cached.
    httpFailure_ = QStringLiteral("HTTP %1 %2").arg(resp.statusCode()).arg(resp.reasonPhrase()).trimmed();
    http_.abort();
}

void QUrlReader::dataProgress(int, int) {}

void QUrlReader::requestFinished(int id, bool error)
{
    if (id == setHostId_ || id != getId_)
        return;
    if (!httpFailure_.isEmpty())
        finishTransfer(true, httpFailure_);
    else
        finishTransfer(error);
}

void QUrlReader::requestStarted(int id)
{
    if (id != setHostId_)
        emit downloadState(QStringLiteral("Starting download"));
}

void QUrlReader::connectionStateChanged(int state)
{
    emit downloadState(stateName(state));
}

void QUrlReader::cancel()
{
    // A finished transfer has nothing to cancel; its cached copy is whole.
    if (finished_)
        return;
    cancelled_ = true;
    if (useCache_) {
        useCache_ = false;
        cacheFile_.remove();
    }
    http_.abort();
}

void QUrlReader::checkCertError(TlsSocket::VerifyResult result, bool hostNameMatched, const QString& description)
{
    if (result == TlsSocket::Verified && hostNameMatched) {
        qWarning("SSL Verified OK!");
        return;
    }
    qWarning().noquote() << description;
    cancel();
}
