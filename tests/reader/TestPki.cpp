/*
 * Makes the test certificates by running the openssl command in a temporary directory. The
 * constructor first writes the files that "openssl ca" works with, then creates two CAs and one
 * server key, and then issues a certificate for each case through issue(). Each step needs the
 * files of the ones before, so the first failing command outside issue() ends the constructor with
 * ok still false. Certificates and keys are passed on as file paths, which stay valid as long as
 * the single instance and its directory exist.
 */
#include "TestPki.h"

#include <QFile>
#include <QProcess>
#include <QSslKey>

#include <gtest/gtest.h>

namespace {

const char* caConfig = R"([ca]
default_ca = tca
[tca]
database = index.txt
serial = serial
new_certs_dir = .
default_md = sha256
policy = pol
unique_subject = no
copy_extensions = none
[pol]
commonName = supplied
[san]
basicConstraints = CA:FALSE
subjectAltName = $ENV::SAN
)";

} // namespace

const TestPki& TestPki::get()
{
    // Built on the first call and then shared. After a failed build nothing is tried again, and
    // each later call fails its test too.
    static TestPki pki;
    if (!pki.ok)
        ADD_FAILURE() << "could not make the test certificates with openssl";
    return pki;
}

bool TestPki::run(const QStringList& args, const QStringList& env) const
{
    QProcess p;
    p.setWorkingDirectory(dir_.path());
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    for (const QString& kv : env)
        e.insert(kv.section(u'=', 0, 0), kv.section(u'=', 1));
    p.setProcessEnvironment(e);
    p.start(QStringLiteral("openssl"), args);
    // The first condition covers both a program that cannot be started and one that runs longer
    // than 30 seconds.
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        ADD_FAILURE() << "openssl " << args.join(u' ').toStdString() << ": "
                      << p.readAllStandardError().toStdString();
        return false;
    }
    return true;
}

TestPki::TestPki()
{
    const QString d = dir_.path() + u'/';
    QFile cnf(d + "ca.cnf");
    cnf.open(QIODevice::WriteOnly);
    cnf.write(caConfig);
    cnf.close();
    // "openssl ca" expects its database and serial file to exist: an empty database will do, and
    // the serial is a hexadecimal number that it raises with each certificate.
    QFile index(d + "index.txt");
    index.open(QIODevice::WriteOnly);
    index.close();
    QFile serial(d + "serial");
    serial.open(QIODevice::WriteOnly);
    serial.write("1000\n");
    serial.close();

    const auto makeCa = [&](const QString& name, const QString& cn) {
        return run({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                    "-keyout", name + ".key", "-out", name + ".pem", "-days", "3650", "-subj", "/CN=" + cn,
                    "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
                    "keyUsage=critical,keyCertSign,cRLSign"});
    };
    if (!makeCa("ca", "Test CA") || !makeCa("other", "Other CA"))
        return;
    caFile = d + "ca.pem";
    otherCaFile = d + "other.pem";
    serverKey_ = d + "server.key";
    // All server certificates share this key, so they differ only in names, dates and issuer.
    if (!run({"genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256", "-out", serverKey_}))
        return;

    // A wide fixed window, from 2020 to 2099, keeps these certificates valid whenever the tests
    // run.
    const QString now0 = "20200101000000Z";
    const QString now1 = "20991231000000Z";
    good = issue("good", "127.0.0.1", "IP:127.0.0.1", "ca", now0, now1);
    expired = issue("expired", "127.0.0.1", "IP:127.0.0.1", "ca", "20000101000000Z", "20010101000000Z");
    notYetValid = issue("notyet", "127.0.0.1", "IP:127.0.0.1", "ca", "20980101000000Z", "20990101000000Z");
    unknownCa = issue("unknown", "127.0.0.1", "IP:127.0.0.1", "other", now0, now1);
    wrongHost = issue("wronghost", "other.example", "DNS:other.example", "ca", now0, now1);
    sanOverCn = issue("sanovercn", "127.0.0.1", "DNS:other.example", "ca", now0, now1);
    selfSigned = {d + "self.pem", serverKey_};
    if (!run({"req", "-x509", "-key", serverKey_, "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
              "-days", "365", "-out", selfSigned.certFile}))
        return;
    // issue() returns empty paths on failure, so one missing certificate is enough to keep ok
    // false. The self-signed one was checked above.
    ok = !good.certFile.isEmpty() && !expired.certFile.isEmpty() && !notYetValid.certFile.isEmpty()
         && !unknownCa.certFile.isEmpty() && !wrongHost.certFile.isEmpty() && !sanOverCn.certFile.isEmpty();
}

// Works in two steps: a request that carries the common name, then its signing by the issuer's
// certificate and key. The alternative name is not in the request but goes to the second command
// through the environment.
TestPki::ServerCert TestPki::issue(const QString& name, const QString& cn, const QString& san, const QString& issuer,
                                   const QString& start, const QString& end)
{
    const QString d = dir_.path() + u'/';
    if (!run({"req", "-new", "-key", serverKey_, "-subj", "/CN=" + cn, "-out", name + ".csr"}))
        return {};
    if (!run({"ca", "-batch", "-config", "ca.cnf", "-cert", issuer + ".pem", "-keyfile", issuer + ".key", "-in",
              name + ".csr", "-out", name + ".pem", "-startdate", start, "-enddate", end, "-extensions", "san",
              "-notext"},
             {"SAN=" + san}))
        return {};
    return {d + name + ".pem", serverKey_};
}

QSslCertificate TestPki::selfSignedFor(const QString& commonName, const QString& san) const
{
    // The counter gives each call a file of its own, adhoc1.pem, adhoc2.pem and so on; it is
    // mutable because the shared instance is const.
    const QString file = dir_.path() + QStringLiteral("/adhoc%1.pem").arg(++counter_);
    QStringList args {"req", "-x509", "-key", serverKey_, "-subj", "/CN=" + commonName, "-days", "30", "-out", file};
    if (!san.isEmpty())
        args << "-addext" << "subjectAltName=" + san;
    if (!run(args))
        return QSslCertificate();
    const auto certs = QSslCertificate::fromPath(file);
    return certs.isEmpty() ? QSslCertificate() : certs.first();
}

QSslConfiguration TestPki::serverConfig(const ServerCert& cert)
{
    QSslConfiguration c = QSslConfiguration::defaultConfiguration();
    const auto certs = QSslCertificate::fromPath(cert.certFile);
    if (!certs.isEmpty())
        c.setLocalCertificate(certs.first());
    QFile keyFile(cert.keyFile);
    keyFile.open(QIODevice::ReadOnly);
    // The key type has to be named when the PEM is read, and it must agree with the EC key made in
    // the constructor.
    c.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Ec));
    // The server does not ask the client for a certificate.
    c.setPeerVerifyMode(QSslSocket::VerifyNone);
    return c;
}
