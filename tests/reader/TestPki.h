#pragma once

// Certificates made for the tests with the openssl command, once per test
// program, in a temporary directory: a trusted CA, a second CA that is not
// trusted, and server certificates in the shapes the client must refuse.

#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>
#include <QTemporaryDir>

class TestPki {
public:
    struct ServerCert {
        QString certFile;
        QString keyFile;
    };

    // Fails the calling test (through ADD_FAILURE) when openssl fails.
    static const TestPki& get();

    QString caFile;      // PEM of the trusted test CA
    QString otherCaFile; // PEM of a CA that issued nothing the tests trust

    ServerCert good;        // test CA, now valid, SAN IP:127.0.0.1
    ServerCert selfSigned;  // its own issuer, SAN IP:127.0.0.1
    ServerCert expired;     // test CA, 2000 to 2001
    ServerCert notYetValid; // test CA, 2098 to 2099
    ServerCert unknownCa;   // the other CA
    ServerCert wrongHost;   // test CA, SAN DNS:other.example
    ServerCert sanOverCn;   // test CA, CN 127.0.0.1 but SAN DNS:other.example

    // A certificate made on the spot, signed by itself, for checks that do
    // not connect; san is an openssl subjectAltName value or empty.
    QSslCertificate selfSignedFor(const QString& commonName, const QString& san) const;

    // Server side of a TLS connection with that certificate.
    static QSslConfiguration serverConfig(const ServerCert& cert);

    bool ok = false;

private:
    TestPki();
    bool run(const QStringList& args, const QStringList& env = {}) const;
    ServerCert issue(const QString& name, const QString& cn, const QString& san, const QString& issuer,
                     const QString& start, const QString& end);

    QTemporaryDir dir_;
    QString serverKey_;
    mutable int counter_ = 0;
};
