#include "reader/TlsSocket.h"

#include <QHostAddress>
#include <QSslConfiguration>
#include <QStringList>
#include <QUrl>

namespace {

QString canonicalHostName(const QString& name)
{
    QString n = QString::fromLatin1(QUrl::toAce(name));
    if (n.isEmpty())
        n = name;
    n = n.toLower();
    if (n.endsWith(u'.'))
        n.chop(1);
    return n;
}

// A pattern from a certificate against a canonical host name. A wildcard
// is only honoured as the whole left-most label of a name with at least
// two more labels ("*.example.com", not "*.com" or "w*.example.com").
bool matchesPattern(const QString& pattern, const QString& host)
{
    QString p = pattern.toLower();
    if (p.endsWith(u'.'))
        p.chop(1);
    if (p.isEmpty() || host.isEmpty())
        return false;
    if (!p.contains(u'*'))
        return canonicalHostName(p) == host;
    if (!p.startsWith(QStringLiteral("*.")) || p.count(u'*') != 1)
        return false;
    const QString suffix = p.mid(1); // ".example.com"
    if (suffix.count(u'.') < 2 || !host.endsWith(suffix))
        return false;
    const QString label = host.left(host.size() - suffix.size());
    return !label.isEmpty() && !label.contains(u'.');
}

} // namespace

TlsSocket::TlsSocket(QObject* parent)
    : QSslSocket(parent)
{
    connect(this, &QSslSocket::sslErrors, this, &TlsSocket::onSslErrors);
    connect(this, &QSslSocket::encrypted, this, &TlsSocket::onEncrypted);
    // Connected before anyone else can connect: data of a refused
    // connection is dropped before its readyRead reaches them.
    connect(this, &QIODevice::readyRead, this, [this] {
        if (refused_)
            skip(bytesAvailable());
    });
}

void TlsSocket::setCaFile(const QString& path)
{
    caFile_ = path;
    casLoaded_ = false;
}

void TlsSocket::connectToHost(const QString& hostName, quint16 port, OpenMode mode, NetworkLayerProtocol protocol)
{
    // connectToHostEncrypted() makes the plain connection through this
    // very function.
    if (inEncryptedConnect_) {
        QSslSocket::connectToHost(hostName, port, mode, protocol);
        return;
    }

    host_ = hostName;
    reported_ = false;
    refused_ = false;
    if (!casLoaded_) {
        casLoaded_ = true;
        caError_.clear();
        if (caFile_.isEmpty()) {
            cas_ = QSslConfiguration::systemCaCertificates();
        } else {
            cas_ = QSslCertificate::fromPath(caFile_, QSsl::Pem, QSslCertificate::PatternSyntax::FixedString);
            if (cas_.isEmpty())
                caError_ = tr("Cannot load trusted CA certificates from %1").arg(caFile_);
        }
    }
    if (!caError_.isEmpty()) {
        // Reported from the event loop, like a failed host lookup.
        const QString text = caError_;
        QMetaObject::invokeMethod(
            this, [this, text] { failConnection(QAbstractSocket::SslInvalidUserDataError, text); },
            Qt::QueuedConnection);
        return;
    }

    QSslConfiguration config = sslConfiguration();
    config.setCaCertificates(cas_);
    config.setPeerVerifyMode(QSslSocket::VerifyPeer);
    setSslConfiguration(config);

    inEncryptedConnect_ = true;
    connectToHostEncrypted(hostName, port, mode, protocol);
    inEncryptedConnect_ = false;
}

bool TlsSocket::matchesHostName(const QSslCertificate& certificate, const QString& host)
{
    if (certificate.isNull() || host.isEmpty())
        return false;
    const auto names = certificate.subjectAlternativeNames();

    const QHostAddress address(host);
    if (!address.isNull()) {
        const QStringList ips = names.values(QSsl::AlternativeNameEntryType::IpAddressEntry);
        for (const QString& ip : ips)
            if (QHostAddress(ip).isEqual(address, QHostAddress::StrictConversion))
                return true;
        return false;
    }

    const QString name = canonicalHostName(host);
    const QStringList dnsNames = names.values(QSsl::AlternativeNameEntryType::DnsEntry);
    if (!dnsNames.isEmpty()) {
        for (const QString& d : dnsNames)
            if (matchesPattern(d, name))
                return true;
        return false;
    }
    const QStringList commonNames = certificate.subjectInfo(QSslCertificate::CommonName);
    for (const QString& cn : commonNames)
        if (matchesPattern(cn, name))
            return true;
    return false;
}

void TlsSocket::onSslErrors(const QList<QSslError>& errors)
{
    // The host name is checked here by our own rules; the rest is the
    // chain's verification against the trusted CAs.
    QList<QSslError> chainErrors;
    for (const QSslError& e : errors)
        if (e.error() != QSslError::HostNameMismatch)
            chainErrors.append(e);
    const bool matched = matchesHostName(peerCertificate(), host_);

    if (chainErrors.isEmpty() && matched) {
        // Only the library's own host-name check objected; the outcome is
        // reported once the connection is encrypted.
        ignoreSslErrors(errors);
        return;
    }

    bool selfSigned = false;
    bool expired = false;
    bool notYetValid = false;
    for (const QSslError& e : std::as_const(chainErrors)) {
        switch (e.error()) {
        case QSslError::SelfSignedCertificate:
        case QSslError::SelfSignedCertificateInChain: selfSigned = true; break;
        case QSslError::CertificateExpired: expired = true; break;
        case QSslError::CertificateNotYetValid: notYetValid = true; break;
        default: break;
        }
    }
    VerifyResult result = Verified;
    if (selfSigned)
        result = SelfSigned;
    else if (expired)
        result = Expired;
    else if (notYetValid)
        result = NotYetValid;
    else if (!chainErrors.isEmpty())
        result = NotVerifiable;

    // Not ignoring the errors fails the handshake after this returns.
    reported_ = true;
    emit connectionVerificationDone(result, matched, describe(result, matched, chainErrors));
}

void TlsSocket::onEncrypted()
{
    if (reported_)
        return;
    reported_ = true;
    const bool matched = matchesHostName(peerCertificate(), host_);
    const QString description = describe(Verified, matched, {});
    emit connectionVerificationDone(Verified, matched, description);
    if (!matched && state() != UnconnectedState)
        failConnection(QAbstractSocket::SslHandshakeFailedError, description);
}

void TlsSocket::failConnection(QAbstractSocket::SocketError error, const QString& text)
{
    refused_ = true;
    setSocketError(error);
    setErrorString(text);
    // Closed from the event loop: the TLS machinery does not survive being
    // aborted inside its own notifications.
    QMetaObject::invokeMethod(this, &QAbstractSocket::abort, Qt::QueuedConnection);
    emit errorOccurred(error);
}

QString TlsSocket::describe(VerifyResult result, bool hostNameMatched, const QList<QSslError>& errors) const
{
    if (result == Verified && hostNameMatched)
        return tr("The certificate of %1 is trusted and valid").arg(host_);
    QStringList reasons;
    for (const QSslError& e : errors)
        reasons.append(e.errorString());
    if (!hostNameMatched)
        reasons.append(tr("it was not issued for %1").arg(host_));
    return tr("The certificate of %1 is refused: %2").arg(host_, reasons.join(QStringLiteral("; ")));
}
