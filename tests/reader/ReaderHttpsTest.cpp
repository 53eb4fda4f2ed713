/*
 * Runs HTTPS downloads against a local TLS server and checks the certificate verdict together with
 * what reached the sink, the cache and the signal log. Each test builds a server configuration
 * from a test certificate, starts a server on it, and passes a new Download to fetch(), which
 * returns the verdict the TLS socket announced, or nothing if none came. The CA setting and the
 * captured warnings are process-wide, so the fixture sets them before each test, and loops over
 * several cases must reset what they change themselves.
 */
#include "ReaderFixture.h"
#include "TestPki.h"
#include "TestServer.h"

#include <QTcpSocket>

#include <optional>

namespace {

// At namespace scope because a Qt message handler is a plain function and cannot capture the
// fixture.
QStringList warnings;
void captureWarnings(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    // Other message types are dropped while this handler is installed, since nothing is passed on
    // to the previous one.
    if (type == QtWarningMsg)
        warnings << text;
}

// The two fields are independent: a certificate from a trusted CA but for another host gives
// Verified with hostNameMatched false, so a test has to look at both.
struct Verdict {
    TlsSocket::VerifyResult result;
    bool hostNameMatched;
};

} // namespace

class ReaderHttpsTest : public ReaderFixture {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(TestPki::get().ok);
        QUrlReader::setTrustedCaFile(TestPki::get().caFile);
        warnings.clear();
        previousHandler_ = qInstallMessageHandler(captureWarnings);
    }
    void TearDown() override
    {
        qInstallMessageHandler(previousHandler_);
        // The setting is static and would otherwise carry over into tests of other fixtures.
        QUrlReader::setTrustedCaFile(QString());
    }

    // Starts the transfer, noting the TLS socket's verdict, and waits for
    // its end.
    std::optional<Verdict> fetch(Download& d, const QString& url)
    {
        std::optional<Verdict> verdict;
        d.reader->setUrl(url);
        d.reader->start();
        // The socket must already be a child of the reader when start() returns. Connecting here,
        // before the event loop runs, ensures the verdict is not missed.
        auto* socket = d.reader->findChild<TlsSocket*>();
        // ASSERT_NE would not compile in a function that returns a value, hence the expectation
        // followed by a null check.
        EXPECT_NE(socket, nullptr);
        if (socket)
            QObject::connect(socket, &TlsSocket::connectionVerificationDone, d.reader,
                             [&verdict](TlsSocket::VerifyResult r, bool m, const QString&) {
                                 EXPECT_FALSE(verdict) << "one verdict per handshake";
                                 verdict = Verdict {r, m};
                             });
        EXPECT_TRUE(waitUntil([&d] { return d.completes > 0; }, 10000)) << d.dump();
        settle(20);
        return verdict;
    }

    QByteArray data = pattern(40000);

private:
    // Stays null if the assertion in SetUp fails. TearDown still runs then, and installing a null
    // handler gives Qt's default one back.
    QtMessageHandler previousHandler_ = nullptr;
};

TEST_F(ReaderHttpsTest, TrustedCertificateForTheHostIsAccepted)
{
    // Declared before the server, which is given its address, so that it is destroyed after it.
    const QSslConfiguration tls = TestPki::serverConfig(TestPki::get().good);
    TestServer server(
        [&](QTcpSocket* s, const QByteArray&) {
            s->write(TestServer::response(200, "OK", data));
            // Closes only once the pending bytes are written, so the whole response still goes
            // out.
            s->disconnectFromHost();
        },
        &tls);
    Download d;
    d.useCache(cacheDir);
    const auto verdict = fetch(d, server.url("/fetch", "https"));
    ASSERT_TRUE(verdict);
    EXPECT_EQ(verdict->result, TlsSocket::Verified);
    EXPECT_TRUE(verdict->hostNameMatched);
    EXPECT_TRUE(warnings.contains("SSL Verified OK!")) << warnings.join(u'\n').toStdString();
    EXPECT_EQ(d.states.count("Starting download"), 2) << d.dump();
    ASSERT_EQ(server.requests.size(), 1);
    // The line breaks on both sides pin the entire header line, port included.
    EXPECT_TRUE(server.requests[0].contains(QStringLiteral("\r\nHost: 127.0.0.1:%1\r\n").arg(server.port()).toLatin1()));
    EXPECT_EQ(d.sink->in->bytes, data);
    EXPECT_EQ(d.log.last(), "complete");
    EXPECT_EQ(d.states.last(), "Unconnected");
    EXPECT_EQ(filesUnder(cacheDir), QStringList {cacheDir + QStringLiteral("/https/127.0.0.1_%1/fetch").arg(server.port())});
}

// The server pushes its response the moment the connection is up, without
// waiting for a request: none of it may reach the graph or the cache.
TEST_F(ReaderHttpsTest, UntrustedCertificatesAreRefusedBeforeAnyData)
{
    const TestPki& pki = TestPki::get();
    struct Case {
        const char* name;
        const TestPki::ServerCert& cert;
        TlsSocket::VerifyResult result;
        bool hostNameMatched;
        const char* reason; // the failure's text
    };
    // The first four fail on the certificate itself while the host name matches; the last two
    // verify and fail on the name alone. In the last one a matching common name must not outweigh
    // the alternative name.
    const Case cases[] {
        {"self-signed", pki.selfSigned, TlsSocket::SelfSigned, true, "self-signed certificate"},
        {"expired", pki.expired, TlsSocket::Expired, true, "certificate expired"},
        {"not yet valid", pki.notYetValid, TlsSocket::NotYetValid, true, "certificate not yet valid"},
        {"unknown CA", pki.unknownCa, TlsSocket::NotVerifiable, true, "certificate not trusted"},
        {"another host", pki.wrongHost, TlsSocket::Verified, false, "host name mismatch"},
        {"common name of the host, alternative name of another", pki.sanOverCn, TlsSocket::Verified, false,
         "host name mismatch"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QSslConfiguration tls = TestPki::serverConfig(c.cert);
        TestServer server([&](QTcpSocket* s, const QByteArray&) { s->write(TestServer::response(200, "OK", data)); },
                          &tls, true);
        Download d;
        d.useCache(cacheDir);
        const auto verdict = fetch(d, server.url("/fetch", "https"));
        ASSERT_TRUE(verdict) << d.dump();
        EXPECT_EQ(verdict->result, c.result);
        EXPECT_EQ(verdict->hostNameMatched, c.hostNameMatched);
        EXPECT_FALSE(warnings.contains("SSL Verified OK!"));
        EXPECT_TRUE(d.sink->in->bytes.isEmpty());
        EXPECT_TRUE(d.statusLines().isEmpty()) << d.dump();
        EXPECT_EQ(d.completes, 1);
        EXPECT_EQ(d.log.mid(d.log.size() - 2), QStringList({"state " + QString::fromLatin1(c.reason), "complete"}));
        // Looks through the whole scratch directory, not just the cache inside it, so a partial
        // file beside the cache would show too.
        EXPECT_EQ(filesUnder(tmp.path()), QStringList()) << d.dump();
        // SetUp clears the list once per test, not once per case.
        warnings.clear();
    }
}

// The trusted CAs are the host's setting, else the file SONATRIX_CA_FILE
// names, else the system's store. Fault: a "./cacert.pem" in the working
// directory came before all of them, so whoever could write a file there
// could vouch for any server.
TEST_F(ReaderHttpsTest, TrustedCasComeFromTheSettingThenTheEnvironmentNeverTheWorkingDirectory)
{
    const TestPki& pki = TestPki::get();
    const QSslConfiguration tls = TestPki::serverConfig(pki.good);
    TestServer server(
        [&](QTcpSocket* s, const QByteArray&) {
            s->write(TestServer::response(200, "OK", data));
            s->disconnectFromHost();
        },
        &tls);
    struct Case {
        const char* name;
        QString cwdCaFile; // copied to ./cacert.pem when set
        QString setting;
        QString variable;
        bool accepted;
    };
    // Only caFile vouches for the server's certificate. With caFile as the setting and otherCaFile
    // in the variable, acceptance proves that the setting won; the reverse order would end in a
    // refusal.
    const Case cases[] {
        {"./cacert.pem is not trusted", pki.caFile, {}, {}, false},
        {"./cacert.pem does not stand in for the setting", pki.otherCaFile, pki.caFile, {}, true},
        {"the setting", {}, pki.caFile, {}, true},
        {"the variable", {}, {}, pki.caFile, true},
        {"the setting before the variable", {}, pki.caFile, pki.otherCaFile, true},
        {"the system's store", {}, {}, {}, false},
    };
    const QString previous = QDir::currentPath();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new directory for each case, so no cacert.pem is left from the one before.
        QTemporaryDir cwd;
        if (!c.cwdCaFile.isEmpty()) {
            ASSERT_TRUE(QFile::copy(c.cwdCaFile, cwd.path() + "/cacert.pem"));
        }
        QDir::setCurrent(cwd.path());
        QUrlReader::setTrustedCaFile(c.setting);
        // Removes the variable altogether, so a value inherited from the surrounding environment
        // cannot decide the case.
        if (c.variable.isEmpty())
            qunsetenv(QUrlReader::caFileVariable);
        else
            qputenv(QUrlReader::caFileVariable, QFile::encodeName(c.variable));
        Download d;
        const auto verdict = fetch(d, server.url("/rec.ogg", "https"));
        // Directory and variable are put back before the assertion below can leave the function,
        // and before cwd is deleted.
        QDir::setCurrent(previous);
        qunsetenv(QUrlReader::caFileVariable);
        ASSERT_TRUE(verdict);
        EXPECT_EQ(verdict->result == TlsSocket::Verified, c.accepted);
        EXPECT_EQ(d.sink->in->bytes.isEmpty(), !c.accepted);
    }
}

TEST_F(ReaderHttpsTest, UnloadableCaFileFailsTheRequest)
{
    const QSslConfiguration tls = TestPki::serverConfig(TestPki::get().good);
    TestServer server([&](QTcpSocket* s, const QByteArray&) { s->write(TestServer::response(200, "OK", data)); }, &tls,
                      true);
    const QString missing = tmp.path() + "/missing.pem";
    QUrlReader::setTrustedCaFile(missing);
    Download d;
    const auto verdict = fetch(d, server.url("/rec.ogg", "https"));
    // The socket exists, as fetch() expects, but no handshake takes place and so no verdict comes.
    EXPECT_FALSE(verdict);
    EXPECT_EQ(d.log.mid(d.log.size() - 2),
              QStringList({"state Cannot load trusted CA certificates from " + missing, "complete"}));
    EXPECT_EQ(server.connections, 0);
}

// Deleting the graph from the signals that a refused handshake or a TLS
// transfer sets off, while the TLS socket is inside its own notification.
TEST_F(ReaderHttpsTest, GraphDestroyedFromASlotDuringATlsTransfer)
{
    // The trigger is matched as a prefix, so "status" fires on the first status line whatever its
    // numbers.
    const TestPki& pki = TestPki::get();
    const std::pair<const TestPki::ServerCert*, const char*> cases[] {
        {&pki.selfSigned, "state self-signed certificate"},
        {&pki.selfSigned, "complete"},
        {&pki.good, "state Reading"},
        {&pki.good, "status"},
        {&pki.good, "complete"},
    };
    for (const auto& [cert, trigger] : cases) {
        {
            SCOPED_TRACE(trigger);
            const QSslConfiguration tls = TestPki::serverConfig(*cert);
            TestServer server(
                [&](QTcpSocket* s, const QByteArray&) { TestServer::drip(s, TestServer::response(200, "OK", data), 8192); },
                &tls, true);
            Download d;
            // From here on d.reader points to a deleted object; the log belongs to d and can still
            // be read.
            d.destroyGraphOn(QString::fromLatin1(trigger), server.url("/rec.ogg", "https"));
        }
    }
}
