#include "reader/QUrlReader.h"

#include "fgraph/Connection.h"
#include "fgraph/Graph.h"
#include "reader/HttpRange.h"
#include "reader/HttpRangeSource.h"

#include <QPointer>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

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

// Past any recording a telephone system keeps, and short of what fills a
// disk or the memory of the decoded audio.
qint64 defaultMaxBytes = qint64(2) << 30;
// A recording of a day's line at 128 kbit/s comes in well within an hour.
int defaultDeadlineMs = 60 * 60 * 1000;

bool isSupportedScheme(const QString& scheme)
{
    return scheme.isEmpty() || scheme == u"file" || scheme == u"http" || scheme == u"https";
}

QString describeSize(qint64 bytes)
{
    if (bytes >= (qint64(1) << 30) && bytes % (qint64(1) << 20) == 0)
        return QStringLiteral("%1 MiB").arg(bytes >> 20);
    return QStringLiteral("%1 bytes").arg(bytes);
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
    , maxSize_(defaultMaxBytes)
    , deadlineMs_(defaultDeadlineMs)
{
    setObjectName(QString::fromLatin1(name));
    addPin(outputPin_);
    deadlineTimer_.setSingleShot(true);
    connect(&deadlineTimer_, &QTimer::timeout, this, [this] {
        fail(tr("the transfer took longer than %1 s").arg(deadlineMs_ / 1000.0));
    });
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
    // The cache copy, unfinished, goes with the reader.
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
    const QString& set = trustedCaFileSetting();
    return set.isEmpty() ? qEnvironmentVariable(caFileVariable) : set;
}

qint64 QUrlReader::defaultMaxSize()
{
    return defaultMaxBytes;
}

void QUrlReader::setDefaultMaxSize(qint64 bytes)
{
    defaultMaxBytes = bytes;
}

int QUrlReader::defaultDeadline()
{
    return defaultDeadlineMs;
}

void QUrlReader::setDefaultDeadline(int ms)
{
    defaultDeadlineMs = ms;
}

QString QUrlReader::certificateRefusal(TlsSocket::VerifyResult result, bool hostNameMatched)
{
    QStringList reasons;
    switch (result) {
    case TlsSocket::Verified: break;
    case TlsSocket::SelfSigned: reasons << tr("self-signed certificate"); break;
    case TlsSocket::Expired: reasons << tr("certificate expired"); break;
    case TlsSocket::NotYetValid: reasons << tr("certificate not yet valid"); break;
    case TlsSocket::NotVerifiable: reasons << tr("certificate not trusted"); break;
    }
    if (!hostNameMatched)
        reasons << tr("host name mismatch");
    return reasons.join(QStringLiteral(", "));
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
    bytesDone_ = startOffset_;

    const QUrl url(url_);
    const QString scheme = url.scheme();
    if (!isSupportedScheme(scheme)) {
        pendingFailure_ = tr("unsupported URL scheme");
        slices_.start();
        return;
    }
    if (scheme == u"file" || scheme.isEmpty()) {
        // A plain path is taken as written: parsed as a URL, a "#" or "?"
        // in a file name would cut it short.
        openLocalFile(scheme.isEmpty() ? url_ : url.toLocalFile());
        slices_.start();
        return;
    }
    if (readFromCache(url)) {
        slices_.start();
        return;
    }
    if (!cacheNote_.isEmpty()) {
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (!finished_)
                    emit downloadState(tr("Not caching: %1").arg(cacheNote_));
            },
            Qt::QueuedConnection);
    }

    network_ = true;
    quint16 port = 80;
    if (scheme == u"https") {
        port = 443;
        sslSocket_ = new TlsSocket(this);
        connect(sslSocket_, &TlsSocket::connectionVerificationDone, this, &QUrlReader::checkCertError);
        sslSocket_->setCaFile(trustedCaFile());
        http_.setSocket(sslSocket_);
    }
    if (url.port() != -1)
        port = quint16(url.port());
    if (deadlineMs_ > 0)
        deadlineTimer_.start(deadlineMs_);
    setHostId_ = http_.setHost(url.host(QUrl::EncodeUnicode), port);
    getId_ = startOffset_ > 0 ? http_.getRange(requestTarget(url), startOffset_) : http_.get(requestTarget(url));
}

void QUrlReader::setStartOffset(qint64 offset, const QByteArray& head)
{
    if (started_)
        return;
    startOffset_ = std::max<qint64>(offset, 0);
    head_ = startOffset_ > 0 ? head : QByteArray();
}

bool QUrlReader::readFromCache(const QUrl& url)
{
    if (!useCache_)
        return false;
    useCache_ = false;
    cacheKey_ = ReaderCache::key(url);
    if (cacheKey_.isEmpty())
        return false;
    const ReaderCache cache(cacheDir_);
    FileDescriptor fd;
    switch (cache.open(cacheKey_, &fd, &cacheNote_)) {
    case ReaderCache::Lookup::Found:
        takeLocalFile(std::move(fd), cacheDir_ + u'/' + cacheKey_);
        return true;
    case ReaderCache::Lookup::Refused:
        // Something here is not what this cache writes: leave it alone.
        return false;
    case ReaderCache::Lookup::Missing:
        break;
    }
    // Written as the response comes; kept only once it is known to be whole.
    cacheCopy_ = cache.create(cacheKey_, &cacheNote_);
    useCache_ = cacheCopy_.isOpen();
    return false;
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
    FileDescriptor fd(::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd.isValid()) {
        pendingFailure_ = tr("Cannot open %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        pendingFailure_ = tr("Cannot open %1: not a regular file").arg(path);
        return;
    }
    ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
    takeLocalFile(std::move(fd), path);
}

void QUrlReader::takeLocalFile(FileDescriptor fd, const QString& path)
{
    if (!localFile_.open(fd.get(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        pendingFailure_ = tr("Cannot open %1: %2").arg(path, localFile_.errorString());
        return;
    }
    fd.release();
    localPath_ = path;
    localSize_ = localFile_.size();
    if (localSize_ > maxSize_)
        pendingFailure_ = sizeRefusal();
    else if (startOffset_ > 0 && (startOffset_ > localSize_ || !localFile_.seek(startOffset_)))
        pendingFailure_ = tr("Cannot start at byte %1 of %2 (%3 bytes)").arg(startOffset_).arg(path).arg(localSize_);
}

QString QUrlReader::sizeRefusal() const
{
    return tr("the recording is larger than the limit of %1").arg(describeSize(maxSize_));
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
    if (size > maxSize_ - bytesDone_) {
        // Nothing past the limit is counted, delivered or cached.
        fail(sizeRefusal());
        return bool(self);
    }
    bytesDone_ += size;
    emit downloadStatus(bytesDone_, total);
    if (!self)
        return false;
    // After a cancel nothing more enters the graph or the cache.
    if (cancelled_ || finished_)
        return true;

    if (useCache_ && !cacheCopy_.write(data, size))
        useCache_ = false; // a copy with a hole in it must never pass for the recording

    if (!head_.isEmpty()) {
        const QByteArray head = std::exchange(head_, QByteArray());
        if (!deliver(head.constData(), head.size()))
            return false;
        if (cancelled_ || finished_)
            return true;
    }
    return deliver(data, size);
}

bool QUrlReader::deliver(const char* data, qsizetype size)
{
    QPointer<QUrlReader> self(this);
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

void QUrlReader::finishTransfer(bool failed, const QString& text)
{
    if (finished_)
        return;
    finished_ = true;
    deadlineTimer_.stop();
    QPointer<QUrlReader> self(this);
    outputPin_->setState(fg::PinState::EndOfData);
    if (failed) {
        cacheCopy_.discard();
        useCache_ = false;
        error_ = text.isEmpty() ? http_.errorString() : text;
        emit downloadState(error_);
        if (!self)
            return;
    } else {
        if (graph())
            graph()->process();
        if (!self)
            return;
        copyWhole_ = useCache_ && keepCopy_ && cacheCopy_.isOpen();
        useCache_ = false;
        if (copyWhole_)
            settleCacheCopy();
        else
            cacheCopy_.discard();
    }
    emit downloadComplete();
}

bool QUrlReader::keepCacheCopy(bool keep)
{
    ownerRuling_ = keep ? Ruling::Keep : Ruling::Drop;
    if (!keep) {
        dropCacheCopy();
        return false;
    }
    return settleCacheCopy();
}

bool QUrlReader::settleCacheCopy()
{
    if (!copyWhole_ || (copyAwaitsOwner_ && ownerRuling_ == Ruling::None))
        return false;
    copyWhole_ = false;
    const bool kept = ownerRuling_ != Ruling::Drop && cacheCopy_.commit();
    cacheCopy_.discard();
    return kept;
}

void QUrlReader::dropCacheCopy()
{
    copyWhole_ = false;
    useCache_ = false;
    cacheCopy_.discard();
}

void QUrlReader::fail(const QString& text)
{
    if (finished_)
        return;
    if (failure_.isEmpty())
        failure_ = text;
    cacheCopy_.discard();
    useCache_ = false;
    if (network_ && http_.hasPendingRequests())
        http_.abort(); // ends the GET, and with it the transfer, with failure_
    else
        finishTransfer(true, failure_);
}

void QUrlReader::readyRead(const HttpResponseHeader& resp)
{
    const QByteArray data = http_.readAll();
    if (data.isEmpty() || finished_ || !failure_.isEmpty())
        return;
    const qint64 total = startOffset_ > 0 ? rangeTotal_ : resp.hasContentLength() ? resp.contentLength() : -1;
    pushData(data.constData(), data.size(), total);
}

QString QUrlReader::refusal(const HttpResponseHeader& resp) const
{
    if (startOffset_ > 0 && resp.statusCode() == 200)
        return HttpRangeSource::notSeekableText();
    if (startOffset_ > 0) {
        const auto range = ContentRange::parse(resp.value(QStringLiteral("content-range")));
        if (resp.statusCode() != 206 || !range || range->first != startOffset_ || range->total < 0
            || range->last != range->total - 1)
            return tr("the server did not send the bytes from %1 on").arg(startOffset_);
    }
    if (resp.statusCode() / 100 != 2)
        return QStringLiteral("HTTP %1 %2").arg(resp.statusCode()).arg(resp.reasonPhrase()).trimmed();
    // Coded bodies would reach the splitter (and the cache) still coded.
    const QString coding = resp.value(QStringLiteral("content-encoding")).trimmed().toLower();
    if (!coding.isEmpty() && coding != u"identity")
        return tr("unsupported content coding %1").arg(coding);
    const QStringList transfer = resp.value(QStringLiteral("transfer-encoding")).toLower().split(u',', Qt::SkipEmptyParts);
    for (const QString& t : transfer) {
        if (t.trimmed() != u"chunked" && t.trimmed() != u"identity")
            return tr("unsupported transfer coding %1").arg(t.trimmed());
    }
    if (resp.contentLength() > maxSize_ - startOffset_)
        return sizeRefusal();
    return {};
}

void QUrlReader::responseHeaderReceived(const HttpResponseHeader& resp)
{
    if (resp.statusCode() == 100) {
        emit provisionalResponse();
        return;
    }
    if (resp.isInterim())
        return;
    // Refused before any of the body is pushed or cached.
    const QString why = refusal(resp);
    if (!why.isEmpty()) {
        fail(why);
        return;
    }
    if (startOffset_ > 0)
        rangeTotal_ = ContentRange::parse(resp.value(QStringLiteral("content-range")))->total;
    // A body that runs to the close of the connection looks the same cut
    // short or whole: only one whose end is known may become the copy.
    keepCopy_ = resp.statusCode() == 200
                && (resp.hasContentLength() || resp.value(QStringLiteral("transfer-encoding")).toLower().contains(u"chunked"));
    if (!keepCopy_) {
        cacheCopy_.discard();
        useCache_ = false;
    }
    emit responseReceived(resp);
}

void QUrlReader::dataProgress(qint64, qint64) {}

void QUrlReader::requestFinished(int id, bool error)
{
    if (id == setHostId_ || id != getId_)
        return;
    if (!failure_.isEmpty())
        finishTransfer(true, failure_);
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
    useCache_ = false;
    cacheCopy_.discard();
    http_.abort();
}

void QUrlReader::checkCertError(TlsSocket::VerifyResult result, bool hostNameMatched, const QString& description)
{
    if (result == TlsSocket::Verified && hostNameMatched) {
        qWarning("SSL Verified OK!");
        return;
    }
    qWarning().noquote() << description;
    fail(certificateRefusal(result, hostNameMatched));
}
