/*
 * Fetches one byte range at a time and hands it on whole. read() notes the range and sends the
 * request; header, body and finish then arrive as client signals, and onFinished() judges the
 * collected bytes before they leave. getId_ ties these steps together: positive for a request
 * under way, -1 for a failure waiting on the event loop, 0 once a request is settled or cancelled.
 * Handlers that abort the client set it to 0 first, so that signals raised by the abort find no
 * read to fail a second time.
 */
#include "HttpRangeSource.h"

#include "reader/QUrlReader.h"

#include <QFileInfo>
#include <QTimer>

namespace {
QString requestTarget(const QUrl& url)
{
    // Only the path and query stay. A bare query such as ?x=1 becomes /?x=1, and an empty target
    // becomes /.
    QString target = QString::fromLatin1(url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment));
    if (!target.startsWith(u'/'))
        target.prepend(u'/');
    return target;
}
} // namespace

HttpRangeSource::HttpRangeSource(const QUrl& url, QObject* parent)
    : RangeSource(parent)
    , url_(url)
{
    connect(&client_, &HttpClient::responseHeaderReceived, this, &HttpRangeSource::onHeader);
    connect(&client_, &HttpClient::readyRead, this, &HttpRangeSource::onReadyRead);
    connect(&client_, &HttpClient::requestFinished, this, &HttpRangeSource::onFinished);
}

void HttpRangeSource::onVerified(TlsSocket::VerifyResult result, bool hostNameMatched, const QString&)
{
    // An empty refusal lets the request go on.
    const QString refusal = QUrlReader::certificateRefusal(result, hostNameMatched);
    if (refusal.isEmpty() || getId_ <= 0)
        return;
    getId_ = 0;
    client_.abort();
    fail(ReadError, refusal);
}

QString HttpRangeSource::notSeekableText()
{
    return tr("The server does not support seeking; waiting for the download");
}

// A size given here also lets read() turn down an offset at or past the end without asking the
// server.
void HttpRangeSource::setKnownVersion(const ResourceVersion& version)
{
    version_ = version;
    versionKnown_ = true;
}

void HttpRangeSource::read(qint64 offset, qint64 length)
{
    cancel();
    offset_ = offset;
    length_ = length;
    data_.clear();
    const bool https = url_.scheme() == u"https";
    if ((!https && url_.scheme() != u"http") || offset < 0 || length <= 0) {
        const QString text = offset < 0 || length <= 0 ? tr("Invalid byte range")
                                                       : tr("Seeking is not available for %1 addresses").arg(url_.scheme());
        // As every answer: from the event loop.
        getId_ = -1;
        // The id is looked at again when the timer fires: after a cancel() it is 0 and nothing is
        // reported.
        QTimer::singleShot(0, this, [this, text] {
            if (getId_ == -1)
                fail(ReadError, text);
        });
        return;
    }
    // Only the start counts here. A range that merely runs past the end is still sent, and
    // judgeRangeAnswer() accepts the shortened answer.
    if (versionKnown_ && version_.size >= 0 && offset >= version_.size) {
        getId_ = -1;
        QTimer::singleShot(0, this, [this] {
            if (getId_ == -1)
                fail(ReadError, tr("Bytes from %1 lie past the end of the recording").arg(offset_));
        });
        return;
    }
    if (https) {
        // A socket per connection: the last one's handshake is spent.
        if (tls_)
            tls_->deleteLater();
        tls_ = new TlsSocket(this);
        tls_->setCaFile(QUrlReader::trustedCaFile());
        connect(tls_, &TlsSocket::connectionVerificationDone, this, &HttpRangeSource::onVerified);
        client_.setSocket(tls_);
    }
    hostId_ = client_.setHost(url_.host(QUrl::EncodeUnicode), static_cast<quint16>(url_.port(https ? 443 : 80)));
    // The last byte is inclusive: offset 100 and length 50 ask for 100-149.
    getId_ = client_.getRange(requestTarget(url_), offset, offset + length - 1);
}

void HttpRangeSource::cancel()
{
    getId_ = 0;
    if (client_.hasPendingRequests())
        client_.abort();
}

void HttpRangeSource::onHeader(const HttpResponseHeader& response)
{
    if (getId_ <= 0 || client_.currentId() != getId_ || response.isInterim())
        return;
    // A 206 passes through and is judged in onFinished(), once its body is there.
    if (response.statusCode() != 206) {
        // Judged now: a 200 would bring the whole file.
        const RangeAnswer a = judgeRangeAnswer(response, offset_, offset_ + length_ - 1, versionKnown_ ? &version_ : nullptr);
        getId_ = 0;
        client_.abort();
        if (a.kind == RangeAnswer::Whole)
            fail(NotSeekable, notSeekableText());
        else if (a.kind == RangeAnswer::Changed)
            fail(Changed, a.message);
        else
            fail(ReadError, a.message);
    }
}

void HttpRangeSource::onReadyRead()
{
    // The limit is the length asked for; the exact count waits for onFinished(), as the server may
    // have shortened the range.
    data_ += client_.readAll();
    if (getId_ > 0 && data_.size() > length_) {
        getId_ = 0;
        client_.abort();
        fail(ReadError, tr("The server sent more bytes than the range it was asked for"));
    }
}

void HttpRangeSource::onFinished(int id, bool error)
{
    if (id != getId_ || getId_ <= 0)
        return;
    getId_ = 0;
    if (error) {
        if (client_.error() == HttpClient::UnexpectedClose)
            fail(ReadError, tr("The server closed the connection after %1 of the %2 bytes asked for").arg(data_.size()).arg(length_));
        else
            fail(ReadError, client_.errorString());
        return;
    }
    // Takes what is still unread, or the count below would come out short.
    data_ += client_.readAll();
    const RangeAnswer a = judgeRangeAnswer(client_.lastResponse(), offset_, offset_ + length_ - 1,
                                           versionKnown_ ? &version_ : nullptr);
    if (a.kind == RangeAnswer::Changed) {
        fail(Changed, a.message);
        return;
    }
    if (a.kind != RangeAnswer::Partial) {
        fail(a.kind == RangeAnswer::Whole ? NotSeekable : ReadError, a.kind == RangeAnswer::Whole ? notSeekableText() : a.message);
        return;
    }
    // Compared with the range answered, not with length_: 100 bytes asked for at 900 of a 950-byte
    // file are complete with 50.
    if (data_.size() != a.range.length()) {
        fail(ReadError, tr("The server closed the connection after %1 of the %2 bytes asked for").arg(data_.size()).arg(a.range.length()));
        return;
    }
    // The first good answer becomes the version later ones are held against. A known version
    // without a size is replaced too, but keeps its acceptsRanges.
    if (!versionKnown_ || version_.size < 0) {
        const bool acceptsRanges = version_.acceptsRanges || a.version.acceptsRanges;
        version_ = a.version;
        version_.acceptsRanges = acceptsRanges;
        versionKnown_ = true;
    }
    if (version_.size < 0) {
        fail(ReadError, tr("The server does not tell the recording's size"));
        return;
    }
    // data_ is emptied and getId_ is already 0 before the signal goes out, so a slot may call
    // read() at once.
    emit readDone(offset_, std::exchange(data_, QByteArray()));
}

void HttpRangeSource::fail(Failure failure, const QString& message)
{
    data_.clear();
    emit failed(failure, message);
}
