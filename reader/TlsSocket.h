#pragma once

#include <QList>
#include <QSslCertificate>
#include <QSslError>
#include <QSslSocket>
#include <QString>

// A TLS client socket that can be driven like a plain TCP socket: its
// connectToHost() connects and runs the TLS handshake, and only data of a
// verified connection is ever readable.
//
// The peer's chain is verified against the trusted CA certificates (a PEM
// file, or the system's trust store), and the host name the socket was
// connected to is checked against the peer certificate: its subject
// alternative names (DNS names for a host name, IP addresses for an
// address), and the common name only for a host name when the certificate
// names no DNS host at all; a wildcard stands for one whole left-most label.
//
// Each handshake reports its outcome once through
// connectionVerificationDone(), before any application data can be read.
// A connection that fails either check never carries data, whatever the
// receiver of that signal does: the handshake fails, or, when only the
// host name is refused, the socket drops whatever arrives and closes
// itself from the event loop; its user sees a socket error either way. A
// CA file that cannot be loaded fails every connection the same way.
// Single-threaded (the owner's thread).
class TlsSocket : public QSslSocket {
    Q_OBJECT
public:
    enum VerifyResult {
        Verified = 0,      // chain trusted, certificate within its dates
        SelfSigned = 1,
        Expired = 2,
        NotYetValid = 3,
        NotVerifiable = 4, // any other reason
    };
    Q_ENUM(VerifyResult)

    explicit TlsSocket(QObject* parent = nullptr);

    // Empty: the system's trust store (the default).
    void setCaFile(const QString& path);
    QString caFile() const { return caFile_; }

    void connectToHost(const QString& hostName, quint16 port, OpenMode mode = ReadWrite,
                       NetworkLayerProtocol protocol = AnyIPProtocol) override;
    using QSslSocket::connectToHost;

    static bool matchesHostName(const QSslCertificate& certificate, const QString& host);

signals:
    void connectionVerificationDone(TlsSocket::VerifyResult result, bool hostNameMatched,
                                    const QString& description);

private:
    void onSslErrors(const QList<QSslError>& errors);
    void onEncrypted();
    void failConnection(QAbstractSocket::SocketError error, const QString& text);
    QString describe(VerifyResult result, bool hostNameMatched, const QList<QSslError>& errors) const;

    QString caFile_;
    bool casLoaded_ = false;
    QList<QSslCertificate> cas_;
    QString caError_;
    QString host_;
    bool reported_ = false;
    bool refused_ = false;
    bool inEncryptedConnect_ = false;
};
