#pragma once

#include "fgraph/FilterNode.h"
#include "fgraph/MediaType.h"
#include "fgraph/Pin.h"
#include "reader/HttpClient.h"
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
// file, over HTTP or over HTTPS, optionally keeps a copy in a cache
// directory, and pushes the bytes into the graph through its pin "output",
// running the graph after every block it delivers. One reader makes one
// transfer: configure it, then start() once.
//
// Progress goes out through four signals: downloadStatus after every
// block, downloadState with the state texts and the error of a failed
// transfer, provisionalResponse for an interim "100" response, and exactly
// one downloadComplete at the end, after success and failure alike. A final
// HTTP response that is not 2xx fails the transfer with a text such as
// "HTTP 404 Not Found"; its body reaches neither the graph nor the cache.
// A failed, cancelled or abandoned transfer leaves no cache file behind.
//
// Ownership: the graph owns the reader as a node (created with a null Qt
// parent) and deletes it through fg::FilterNode; the reader owns its HTTP
// client and, for HTTPS, its TLS socket.
//
// Threading: everything runs on the GUI thread, from the event loop.
// start() returns before any byte is read or any signal is emitted. A
// local file is then read in slices of at most 64 KiB, one per event-loop
// turn; HTTP and HTTPS transfers run from the client's notifications. Any
// slot connected to the signals may cancel the reader or delete it with
// its graph: the reader notices and stops touching itself.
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

    void start();

    // The trusted-CA file (PEM) for HTTPS when there is no "./cacert.pem";
    // empty (the default) stands for the system's trust store.
    static void setTrustedCaFile(const QString& path);
    static QString trustedCaFile();

    // Path and query of the URL with every "?" and "-" replaced by "_".
    static QString cacheName(const QUrl& url);
    // Whether cacheDir + name stays inside cacheDir: it starts with "/" and
    // holds no "." or ".." segment (between slashes or backslashes, also
    // once percent-decoded) and no NUL.
    static bool isSafeCacheName(const QString& name);

    static QString stateName(int state);

signals:
    void downloadStatus(int done, int total);
    void downloadState(const QString& text);
    void downloadComplete();
    void provisionalResponse();

public slots:
    void readyRead(const HttpResponseHeader& resp);
    void responseHeaderReceived(const HttpResponseHeader& resp);
    void dataProgress(int done, int total);
    void requestFinished(int id, bool error);
    void requestStarted(int id);
    void connectionStateChanged(int state);
    void cancel();
    void checkCertError(TlsSocket::VerifyResult result, bool hostNameMatched, const QString& description);

private:
    void openLocalFile(const QString& path);
    // One event-loop turn's share of a local file.
    void readSlice();
    // False when the reader was destroyed by a slot on the way.
    bool pushData(const char* data, qsizetype size, qint64 total);
    void finishTransfer(bool failed, const QString& text = QString());
    void dropCacheCopy();

    QUrlReaderOutputPin* outputPin_;
    HttpClient http_;
    QString url_;
    QString cacheDir_;
    QFile cacheFile_;
    bool useCache_ = false;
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
    QString httpFailure_;
};
