#pragma once

#include "fgraph/FilterNode.h"
#include "fgraph/MediaType.h"
#include "fgraph/Pin.h"
#include "reader/HttpClient.h"
#include "reader/ReaderCache.h"
#include "reader/TlsSocket.h"

#include <QFile>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

// The reader's only pin, "output". It fills the pool of the consumer's
// connection (the splitter's two samples of 8192 bytes) and has no work of
// its own: it waits in WaitIO for the reader and is never left ready there.
class QUrlReaderOutputPin : public fg::Pin {
public:
    explicit QUrlReaderOutputPin(fg::FilterNode* node);
    ~QUrlReaderOutputPin() override;

    const fg::MediaType& mediaType() const override { return type_; }
    void onProcess() override;

private:
    fg::MediaType type_;
};

// Lets the meta-object cast of the reader hand out its node part.
Q_DECLARE_INTERFACE(fg::FilterNode, "fg::FilterNode")

// The source node of a download graph: fetches one recording from a local
// file (a "file" URL or a plain path), over HTTP or over HTTPS, optionally
// keeps a copy in a cache directory (see ReaderCache), and pushes the bytes
// into the graph through its pin "output", running the graph after every
// block it delivers. Any other URL scheme fails with "unsupported URL
// scheme". One reader makes one transfer: configure it, then start() once.
//
// Progress goes out through four signals: downloadStatus after every
// block (64-bit counts), downloadState with the state texts and the error
// of a failed transfer, provisionalResponse for an interim "100" response,
// and exactly one downloadComplete at the end, after success and failure
// alike. A transfer fails, with a text that says why, on a final HTTP
// response that is not 2xx ("HTTP 404 Not Found"), on a content or
// transfer coding the reader does not decode, on a recording larger than
// maxSize(), on a network transfer that takes longer than deadline(), and
// on a refused certificate ("certificate expired", "host name mismatch",
// ...). The body of a refused response reaches neither the graph nor the
// cache.
//
// The cache copy is written under a temporary name and renamed into place
// only after a successful transfer of a response whose end is known (a
// Content-Length or chunked framing, status 200); anything else leaves no
// copy behind. Whether those bytes are a recording at all (a server may
// answer 200 with an error page) only the graph's owner can tell: see
// setCacheCopyAwaitsOwner(). A cache that cannot be used (the cache
// directory is a symbolic link, a link is in the way below it) is said in
// a downloadState text, "Not caching: <why>", and the transfer goes on
// without it.
//
// Ownership: the graph owns the reader as a node (created with a null Qt
// parent) and deletes it through fg::FilterNode; the reader owns its HTTP
// client, its cache copy and, for HTTPS, its TLS socket.
//
// Threading: everything runs on the GUI thread, from the event loop.
// start() returns before any byte is read or any signal is emitted. A
// local file is then read in slices of at most 64 KiB, one per event-loop
// turn; the HTTP client hands over network input in slices of its own per
// turn (HttpClient::inputSliceSize). Any slot connected to the signals may
// cancel the reader or delete it with its graph: the reader notices and
// stops touching itself.
class QUrlReader : public QObject, public fg::FilterNode {
    Q_OBJECT
    Q_INTERFACES(fg::FilterNode)
public:
    QUrlReader(QObject* parent, const char* name);
    ~QUrlReader() override;

    // The reader behind a graph node, or null.
    static QUrlReader* fromNode(fg::FilterNode* node);

    QString url() const { return url_; }
    void setUrl(const QString& url) { url_ = url; }
    QString cacheDir() const { return cacheDir_; }
    void setCacheDir(const QString& dir) { cacheDir_ = dir; }
    bool useCache() const { return useCache_; }
    void setUseCache(bool use) { useCache_ = use; }

    // Who decides that a whole response becomes the cached copy. By
    // default (false) the reader does, at the end of the transfer, for
    // every whole response of status 200. Set before start(), true leaves
    // the decision to the owner, who knows whether the bytes decoded as a
    // recording (at least one voice or status stream): the finished copy
    // then stays under its temporary name, past downloadComplete, until
    //   keepCacheCopy(true)  puts it in place, or
    //   keepCacheCopy(false) removes it.
    // A copy the owner never rules on goes with the reader. A transfer
    // that fails or is cancelled leaves no copy either way. The usual
    // place for the ruling is the owner's slot of downloadComplete, once
    // the graph has decoded all it got:
    //   reader->keepCacheCopy(voiceStreams + statusStreams > 0);
    bool cacheCopyAwaitsOwner() const { return copyAwaitsOwner_; }
    void setCacheCopyAwaitsOwner(bool awaits) { copyAwaitsOwner_ = awaits; }
    // The owner's ruling on the copy, at any time after start(): before the
    // end of the transfer it is kept for then. True when the copy is now in
    // place in the cache; false when there was none to keep (no cache, a
    // response that could not be kept, a failed write) or it was dropped.
    bool keepCacheCopy(bool keep);

    // The most bytes a recording may have; a longer one fails the transfer.
    qint64 maxSize() const { return maxSize_; }
    void setMaxSize(qint64 bytes) { maxSize_ = bytes; }
    static qint64 defaultMaxSize();
    static void setDefaultMaxSize(qint64 bytes);

    // Milliseconds a network transfer may take from start() to its end;
    // 0 for no limit.
    int deadline() const { return deadlineMs_; }
    void setDeadline(int ms) { deadlineMs_ = ms; }
    static int defaultDeadline();
    static void setDefaultDeadline(int ms);

    void start();

    // Starts the transfer at byte `offset` of the recording instead of its
    // start (set before start()). `head`, the recording's header pages (the
    // bytes before OggSeeker::dataStart()), enters the graph first, so that
    // the splitter knows the streams; then the bytes from `offset` on: read
    // from there in a local file or a cached copy, asked for with "Range:
    // bytes=offset-" over the network, where anything but a 206 for exactly
    // those bytes fails the transfer (a 200 with "The server does not
    // support seeking; waiting for the download"). Progress counts bytes of
    // the whole file: done from `offset` on, total its size. A part never
    // becomes a cache copy.
    void setStartOffset(qint64 offset, const QByteArray& head = {});
    qint64 startOffset() const { return startOffset_; }

    // The trusted-CA file (PEM) for HTTPS: the one set here, else the one
    // the environment variable SONATRIX_CA_FILE names; with neither (the
    // default), the system's trust store. Never a file found by its name
    // in the working directory, which may be anybody's.
    static void setTrustedCaFile(const QString& path);
    static QString trustedCaFile();
    static constexpr char caFileVariable[] = "SONATRIX_CA_FILE";

    // The short reason for a refused certificate, such as "certificate
    // expired" or "host name mismatch"; empty for an accepted one.
    static QString certificateRefusal(TlsSocket::VerifyResult result, bool hostNameMatched);

    static QString stateName(int state);
    // Why the transfer failed, once downloadComplete() followed a failure;
    // empty while it runs and after success.
    QString errorString() const { return error_; }

signals:
    void downloadStatus(qint64 done, qint64 total);
    void downloadState(const QString& text);
    void downloadComplete();
    void provisionalResponse();
    // The final response the transfer will read (not one refused): what it
    // says of the resource, such as whether ranges are served.
    void responseReceived(const HttpResponseHeader& resp);

public slots:
    void readyRead(const HttpResponseHeader& resp);
    void responseHeaderReceived(const HttpResponseHeader& resp);
    void dataProgress(qint64 done, qint64 total);
    void requestFinished(int id, bool error);
    void requestStarted(int id);
    void connectionStateChanged(int state);
    void cancel();
    void checkCertError(TlsSocket::VerifyResult result, bool hostNameMatched, const QString& description);

private:
    void openLocalFile(const QString& path);
    void takeLocalFile(FileDescriptor fd, const QString& path);
    // Looks the URL up in the cache and reads a copy found there; false
    // when the network is to be asked.
    bool readFromCache(const QUrl& url);
    // One event-loop turn's share of a local file.
    void readSlice();
    // False when the reader was destroyed by a slot on the way.
    bool pushData(const char* data, qsizetype size, qint64 total);
    // Hands the bytes to the graph, block by block; false as pushData().
    bool deliver(const char* data, qsizetype size);
    void finishTransfer(bool failed, const QString& text = QString());
    // Gives the whole copy its final name or drops it, as ruled.
    bool settleCacheCopy();
    void dropCacheCopy();
    // Ends the transfer with `text` (the first failure's text wins), from
    // wherever it runs: its signals may delete the reader.
    void fail(const QString& text);
    // Why the final response cannot be the recording, or empty.
    QString refusal(const HttpResponseHeader& resp) const;
    QString sizeRefusal() const;

    QUrlReaderOutputPin* outputPin_;
    HttpClient http_;
    QString url_;
    QString cacheDir_;
    QString cacheKey_;
    CacheCopy cacheCopy_;
    bool useCache_ = false;
    bool keepCopy_ = false; // the response's end is known: the copy may be kept
    bool copyAwaitsOwner_ = false;
    enum class Ruling { None, Keep, Drop };
    Ruling ownerRuling_ = Ruling::None;
    bool copyWhole_ = false; // the transfer succeeded; the copy awaits its ruling
    QString cacheNote_;      // why the cache is not used, said from the event loop
    qint64 maxSize_;
    int deadlineMs_;
    QTimer deadlineTimer_;
    int setHostId_ = 0;
    int getId_ = 0;
    qint64 bytesDone_ = 0;
    TlsSocket* sslSocket_ = nullptr;

    QFile localFile_;
    QString localPath_;
    qint64 localSize_ = 0;
    QString pendingFailure_; // reported by the first slice
    QTimer slices_;          // zero-interval: the next slice of a local file

    bool started_ = false;
    bool cancelled_ = false;
    bool finished_ = false;
    bool network_ = false;
    QString error_;
    QString failure_;

    qint64 startOffset_ = 0;
    QByteArray head_;       // goes into the graph before the first byte
    qint64 rangeTotal_ = -1; // the whole size, from a 206's Content-Range
};
