#pragma once

#include "reader/HttpClient.h"
#include "reader/HttpRange.h"
#include "reader/RangeSource.h"
#include "reader/TlsSocket.h"

#include <QUrl>

// A recording on an HTTP server read by range requests, one connection per
// read (the client closes each).
//
// The first answer sets the resource's version (size from Content-Range,
// ETag, Last-Modified, Accept-Ranges); every later answer must match it, or
// the read fails as Changed with a message that says what changed. A 200 to
// a range request fails as NotSeekable and is cut off at its header, so the
// whole file is not fetched for nothing. A body shorter than its range (the
// server closed mid-range) fails as ReadError. Over https the server's
// certificate is verified as QUrlReader verifies it (the same trusted CAs);
// a refused one fails the read as ReadError with the reason ("certificate
// expired", ...). Any other scheme fails every read.
//
// Threads and ownership: as RangeSource; owns its HttpClient and, for
// https, its TLS socket.
class HttpRangeSource : public RangeSource {
    Q_OBJECT
public:
    explicit HttpRangeSource(const QUrl& url, QObject* parent = nullptr);

    // What the text of a NotSeekable failure says.
    static QString notSeekableText();

    // The version an earlier answer gave (say, the full download's 200), so
    // that the first range is already checked against it.
    void setKnownVersion(const ResourceVersion& version);
    // The version of the first answer; invalid (size -1) before one.
    const ResourceVersion& version() const { return version_; }
    bool versionKnown() const { return versionKnown_; }

    qint64 size() const override { return version_.size; }
    void read(qint64 offset, qint64 length) override;
    void cancel() override;

    HttpClient* client() { return &client_; }

private:
    void onHeader(const HttpResponseHeader& response);
    void onReadyRead();
    void onFinished(int id, bool error);
    void fail(Failure failure, const QString& message);
    void onVerified(TlsSocket::VerifyResult result, bool hostNameMatched, const QString& description);

    QUrl url_;
    HttpClient client_;
    TlsSocket* tls_ = nullptr;
    int hostId_ = 0;
    int getId_ = 0;
    qint64 offset_ = 0;
    qint64 length_ = 0;
    QByteArray data_;
    ResourceVersion version_;
    bool versionKnown_ = false;
};
