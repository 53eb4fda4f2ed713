#include "ReaderFixture.h"
#include "TestServer.h"

#include "reader/ReaderCache.h"

#include <QFile>
#include <QTcpSocket>

#include <functional>

#include <unistd.h>

class ReaderCacheTest : public ReaderFixture {
protected:
    // Where the copy of a URL's path on `server` goes.
    QString copyOf(const TestServer& server, const QString& name) const
    {
        return cacheDir + QStringLiteral("/http/127.0.0.1_%1/").arg(server.port()) + name;
    }

    static QByteArray contents(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // A server that answers every request with `data`, whole.
    static TestServer::Handler serve(const QByteArray& data, const QByteArray& extraHeaders = {})
    {
        return [data, extraHeaders](QTcpSocket* s, const QByteArray&) {
            s->write(TestServer::response(200, "OK", data, extraHeaders));
            s->disconnectFromHost();
        };
    }

    QByteArray data = pattern(20000);
};

TEST(ReaderCacheKey, HoldsSchemeHostPortAndAPathWithoutDotSegments)
{
    const std::pair<const char*, const char*> cases[] {
        {"http://h/0413.ogg", "http/h_80/0413.ogg"},
        {"https://h/0413.ogg", "https/h_443/0413.ogg"},
        {"https://h:80/0413.ogg", "https/h_80/0413.ogg"},
        {"http://H.Example:8080/calls/fetch?id=1-2#part", "http/h.example_8080/calls/fetch?id=1%2D2"},
        {"https://user:pw@h/ok/call-1.ogg", "https/h_443/ok/call%2D1.ogg"},
        {"http://h/a_b%20c%2fd?q=%3F/x", "http/h_80/a%5Fb%20c%2Fd?q=%3F/x"},
        {"http://[::1]:81/a", "http/::1_81/a"},
        // No key: nothing is read from or written to the cache.
        {"http://h/a/../b.ogg", ""},
        {"http://h/%2e%2e/escaped", ""},
        {"http://h/..%2Fescaped", ""},
        {"http://h/a\\..\\..\\escaped", ""},
        {"http://h/a%5C..%5Cescaped", ""},
        {"http://h/x%00y", ""},
        {"http://h/fetch?f=/../../escaped", ""},
        {"http://h/dir/", ""},
        {"http://h//double", ""},
        {"http://h", ""},
        {"http://h?id=7", ""},
        {"ftp://h/a.ogg", ""},
        {"file:///tmp/a.ogg", ""},
    };
    for (const auto& [url, key] : cases) {
        SCOPED_TRACE(url);
        EXPECT_EQ(ReaderCache::key(QUrl(QString::fromLatin1(url))), QString::fromLatin1(key));
    }
    const QString longName = QStringLiteral("http://h/") + QString(256, u'a');
    EXPECT_EQ(ReaderCache::key(QUrl(longName)), QString());
}

// Fault: "?id=1-2", "?id=1_2", "_id=1_2" and "%2D" all became the one copy
// "good.ogg_id=1_2", so each was served what the first of them had been.
// Each URL here is its own recording, also with a copy of the older layout
// lying where the last ones would once have been read from.
TEST_F(ReaderCacheTest, DistinctUrlsKeepDistinctCopies)
{
    TestServer server([](QTcpSocket* s, const QByteArray& request) {
        s->write(TestServer::response(200, "OK", "recording of " + request.split(' ').value(1)));
        s->disconnectFromHost();
    });
    const QStringList paths {"/good.ogg?id=1-2", "/good.ogg?id=1_2", "/good.ogg_id=1_2", "/good.ogg?id=1%252D2",
                             "/good.ogg%3Fid=1-2", "/good.ogg-id=1-2", "/good.ogg?id=1?2"};
    ASSERT_TRUE(QDir().mkpath(QFileInfo(copyOf(server, "x")).path()));
    QFile old(copyOf(server, "good.ogg_id=1_2"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("the older layout's copy of /good.ogg?id=1-2");
    old.close();
    for (int round = 0; round < 2; ++round) {
        for (const QString& path : paths) {
            SCOPED_TRACE(path.toStdString());
            Download d;
            d.useCache(cacheDir);
            d.fetch(server.url(path));
            EXPECT_EQ(d.sink->in->bytes, "recording of " + path.toLatin1()) << d.dump();
        }
    }
    EXPECT_EQ(server.connections, paths.size()) << "the second round reads the copies";
}

TEST_F(ReaderCacheTest, SecondFetchReadsTheCachedCopyAndWritesNothing)
{
    TestServer server(serve(data));
    for (const char* path : {"/fetch?id=7", "/ok/call.ogg"}) {
        SCOPED_TRACE(path);
        const int before = server.connections;
        {
            Download d;
            d.useCache(cacheDir);
            d.fetch(server.url(QString::fromLatin1(path)));
            EXPECT_EQ(d.sink->in->bytes, data);
        }
        const QString cached = copyOf(server, QString::fromLatin1(path + 1));
        ASSERT_TRUE(filesUnder(tmp.path()).contains(cached)) << filesUnder(tmp.path()).join(u' ').toStdString();
        EXPECT_EQ(contents(cached), data);
        const QDateTime written = QFileInfo(cached).lastModified();

        Download again;
        again.useCache(cacheDir);
        again.fetch(server.url(QString::fromLatin1(path)));
        EXPECT_EQ(server.connections, before + 1) << "the network is not asked again";
        EXPECT_EQ(again.log, QStringList({"status 8192 20000", "status 16384 20000", "status 20000 20000", "complete"}));
        EXPECT_EQ(again.sink->in->bytes, data);
        EXPECT_EQ(QFileInfo(cached).lastModified(), written);
    }
    EXPECT_EQ(filesUnder(tmp.path()).size(), 2) << "no temporary file stays";
}

// The same path on another server (here another port; the key table shows
// scheme and host) is that server's recording, not the copy of the first.
TEST_F(ReaderCacheTest, ACopyIsNotServedForAnotherServer)
{
    TestServer first(serve(data));
    const QByteArray other = pattern(9000).toBase64();
    TestServer second(serve(other));
    for (TestServer* server : {&first, &second}) {
        Download d;
        d.useCache(cacheDir);
        d.fetch(server->url("/0413.ogg"));
        EXPECT_EQ(server->connections, 1);
    }
    EXPECT_EQ(contents(copyOf(first, "0413.ogg")), data);
    EXPECT_EQ(contents(copyOf(second, "0413.ogg")), other);
}

// Links planted in the cache directory, each on a different level of the
// way to the copy, and a second name of a local file where the copy would
// be: the transfer goes to the network with the cache off, and nothing
// outside the cache directory is read, created or written. The cache being
// off is said (fault: a cache directory that was a link turned caching off
// for good without a word).
TEST_F(ReaderCacheTest, LinksAnywhereOnTheWayAreNotFollowed)
{
    TestServer server(serve(data));
    const QString outside = tmp.path() + "/outside";
    const QString secret = tmp.path() + "/secret";
    const QString host = QStringLiteral("127.0.0.1_%1").arg(server.port());
    struct Case {
        const char* name;
        QString link;   // made below the cache directory (or as it)
        QString target;
        bool hard = false;
    };
    const Case cases[] {
        {"cache directory is a link", cacheDir, outside},
        {"cache directory is a dangling link", cacheDir, outside + "/none"},
        {"scheme directory is a link", cacheDir + "/http", outside},
        {"host directory is a link", cacheDir + "/http/" + host, outside},
        {"directory of the path is a link", cacheDir + "/http/" + host + "/ok", outside},
        {"dangling link at the copy's name", cacheDir + "/http/" + host + "/ok/call.ogg", outside + "/created.ogg"},
        {"link to a local file at the copy's name", cacheDir + "/http/" + host + "/ok/call.ogg", secret},
        {"hard link to a local file at the copy's name", cacheDir + "/http/" + host + "/ok/call.ogg", secret, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(cacheDir).removeRecursively();
        QFile::remove(cacheDir);
        QDir(outside).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(outside));
        writeFile("secret", "a local file, not the recording");
        ASSERT_TRUE(QDir().mkpath(QFileInfo(c.link).path()));
        if (c.hard)
            ASSERT_EQ(::link(QFile::encodeName(c.target).constData(), QFile::encodeName(c.link).constData()), 0);
        else
            ASSERT_TRUE(QFile::link(c.target, c.link));
        const int before = server.connections;

        Download d;
        d.useCache(cacheDir);
        d.fetch(server.url("/ok/call.ogg"));
        EXPECT_EQ(d.sink->in->bytes, data) << d.dump();
        EXPECT_EQ(server.connections, before + 1);
        EXPECT_EQ(filesUnder(outside), QStringList());
        EXPECT_EQ(contents(secret), "a local file, not the recording");
        EXPECT_TRUE(c.hard || QFileInfo(c.link).isSymLink()) << "the link is left as it was";
        const QString note = c.link == cacheDir ? "Not caching: " + cacheDir + " is a symbolic link"
                                                : "Not caching: a link or a file is in the way below " + cacheDir;
        EXPECT_EQ(d.states.filter("caching").join(u'|').toStdString(), note.toStdString());
    }
}

// Fault: a 200 answer that was no recording (an error page) became the
// cached copy, and every later play of the URL failed from it. The owner of
// the download, who sees what the bytes decode to, rules on the copy; one
// that does not ask to is served as before.
TEST_F(ReaderCacheTest, TheOwnerRulesWhetherAWholeResponseBecomesTheCopy)
{
    TestServer server(serve(data));
    const QString copy = copyOf(server, "rec.ogg");
    enum When { Never, WhileItComes, AtComplete, Later };
    struct Case {
        const char* name;
        bool awaits;
        When when;
        bool keep;
        bool kept;
    };
    const Case cases[] {
        {"not asked to, not told: kept", false, Never, false, true},
        {"not asked to, told no while it comes", false, WhileItComes, false, false},
        {"asked to, never told: dropped with the reader", true, Never, false, false},
        {"told no at the end (an error page)", true, AtComplete, false, false},
        {"told yes at the end", true, AtComplete, true, true},
        {"told no while it comes", true, WhileItComes, false, false},
        {"told yes while it comes", true, WhileItComes, true, true},
        {"told yes after the end", true, Later, true, true},
        {"told no after the end", true, Later, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(cacheDir).removeRecursively();
        {
            Download d;
            d.useCache(cacheDir);
            d.reader->setCacheCopyAwaitsOwner(c.awaits);
            QUrlReader* reader = d.reader;
            QObject::connect(reader, &QUrlReader::downloadStatus, reader, [&c, reader] {
                if (c.when == WhileItComes) {
                    EXPECT_FALSE(reader->keepCacheCopy(c.keep));
                }
            });
            QObject::connect(reader, &QUrlReader::downloadComplete, reader, [&c, reader] {
                if (c.when == AtComplete) {
                    EXPECT_EQ(reader->keepCacheCopy(c.keep), c.kept);
                }
            });
            d.fetch(server.url("/rec.ogg"));
            EXPECT_EQ(d.sink->in->bytes, data);
            if (c.awaits && (c.when == Never || c.when == Later)) {
                const QStringList waiting = filesUnder(cacheDir);
                ASSERT_EQ(waiting.size(), 1);
                EXPECT_TRUE(waiting.first().contains("/tmp-")) << waiting.first().toStdString();
            }
            if (c.when == Later) {
                EXPECT_EQ(reader->keepCacheCopy(c.keep), c.kept);
            }
        }
        EXPECT_EQ(filesUnder(cacheDir), c.kept ? QStringList {copy} : QStringList());
    }
}

// While the body comes, the copy has a temporary name: a process killed at
// any moment leaves nothing under the final name. A transfer cut short
// removes its temporary file, and the next one asks the network again.
TEST_F(ReaderCacheTest, AnUnfinishedTransferLeavesNoFileUnderTheFinalName)
{
    TestServer server([&](QTcpSocket* s, const QByteArray&) {
        s->write(TestServer::response(200, "OK", data).left(12000));
        s->flush();
        QTimer::singleShot(300, s, [s] { TestServer::reset(s); });
    });
    const QString cached = copyOf(server, "rec.ogg");
    QStringList seenWhileRunning;
    Download d;
    d.useCache(cacheDir);
    QObject::connect(d.reader, &QUrlReader::downloadStatus, d.reader,
                     [&](qint64, qint64) { seenWhileRunning = filesUnder(cacheDir); });
    d.fetch(server.url("/rec.ogg"));
    ASSERT_FALSE(seenWhileRunning.isEmpty()) << d.dump();
    EXPECT_FALSE(seenWhileRunning.contains(cached));
    EXPECT_TRUE(seenWhileRunning.first().contains("/tmp-")) << seenWhileRunning.first().toStdString();
    EXPECT_EQ(filesUnder(tmp.path()), QStringList()) << d.dump();

    // What a killed transfer left, a day old, goes with the next copy
    // into that directory; a fresh one (another transfer's) stays.
    const QString dir = QFileInfo(cached).path();
    for (const char* name : {"/tmp-old", "/tmp-fresh"}) {
        QFile f(dir + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    QFile old(dir + "/tmp-old");
    ASSERT_TRUE(old.open(QIODevice::ReadWrite));
    ASSERT_TRUE(old.setFileTime(QDateTime::currentDateTime().addDays(-2), QFileDevice::FileModificationTime));
    old.close();

    Download again;
    again.useCache(cacheDir);
    again.fetch(server.url("/rec.ogg"));
    EXPECT_EQ(server.connections, 2);
    EXPECT_EQ(filesUnder(tmp.path()), QStringList {dir + "/tmp-fresh"});
}

// Bodies that reach the graph but do not become a copy: one that ends with
// the connection (cut short or whole, it looks the same) and a status other
// than 200.
TEST_F(ReaderCacheTest, OnlyAWholeResponseOfKnownLengthIsKept)
{
    const std::pair<const char*, QByteArray> cases[] {
        {"ends with the connection", "HTTP/1.1 200 OK\r\n\r\n" + data},
        {"non-authoritative", TestServer::response(203, "Non-Authoritative Information", data)},
        {"partial content", TestServer::response(206, "Partial Content", data)},
    };
    for (const auto& [name, answer] : cases) {
        SCOPED_TRACE(name);
        TestServer server([answer = answer](QTcpSocket* s, const QByteArray&) {
            s->write(answer);
            s->disconnectFromHost();
        });
        Download d;
        d.useCache(cacheDir);
        d.fetch(server.url("/rec.ogg"));
        EXPECT_EQ(d.sink->in->bytes, data) << d.dump();
        EXPECT_EQ(filesUnder(tmp.path()), QStringList());
    }
}

// Coded bodies would be stored and decoded still coded: refused before any
// byte of them is pushed or cached.
TEST_F(ReaderCacheTest, CodedBodiesAreRefusedAndNeverCached)
{
    const QByteArray coded = qCompress(data);
    QByteArray chunkedGzip = TestServer::chunked(coded, 4000);
    chunkedGzip.replace("chunked", "gzip, chunked");
    const std::pair<QByteArray, const char*> cases[] {
        {TestServer::response(200, "OK", coded, "Content-Encoding: gzip\r\n"), "unsupported content coding gzip"},
        {TestServer::response(200, "OK", coded, "Content-Encoding: br\r\n"), "unsupported content coding br"},
        {chunkedGzip, "unsupported transfer coding gzip"},
    };
    for (const auto& [answer, text] : cases) {
        SCOPED_TRACE(text);
        TestServer server([answer = answer](QTcpSocket* s, const QByteArray&) {
            s->write(answer);
            s->disconnectFromHost();
        });
        Download d;
        d.useCache(cacheDir);
        d.fetch(server.url("/rec.ogg"));
        EXPECT_TRUE(d.sink->in->bytes.isEmpty());
        EXPECT_TRUE(d.statusLines().isEmpty()) << d.dump();
        EXPECT_EQ(d.states.last(), QString::fromLatin1(text)) << d.dump();
        EXPECT_EQ(d.log.last(), "complete");
        EXPECT_EQ(filesUnder(tmp.path()), QStringList());
    }
    // Stated plainly, no coding is no refusal.
    TestServer server(serve(data, "Content-Encoding: identity\r\n"));
    Download d;
    d.useCache(cacheDir);
    d.fetch(server.url("/rec.ogg"));
    EXPECT_EQ(d.sink->in->bytes, data) << d.dump();
}

// A body without end, a Content-Length above the limit, a local file above
// it, and a drip that would never end: each fails with its reason, nothing
// past the limit reaches the graph, and no copy is kept.
TEST_F(ReaderCacheTest, EndlessAndOversizedRecordingsAreCut)
{
    constexpr qint64 limit = 256 * 1024;
    const auto endless = [](QTcpSocket* s, const QByteArray&) {
        s->write("HTTP/1.1 200 OK\r\n\r\n");
        const QByteArray piece(64 * 1024, 'x');
        auto* t = new QTimer(s);
        QObject::connect(t, &QTimer::timeout, s, [s, piece] {
            if (s->state() == QAbstractSocket::ConnectedState && s->bytesToWrite() < 4 * piece.size())
                s->write(piece);
        });
        t->start(1);
    };
    const auto tooLong = [&](QTcpSocket* s, const QByteArray&) {
        s->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(limit + 1) + "\r\n\r\n" + data);
    };
    const auto drip = [&](QTcpSocket* s, const QByteArray&) {
        TestServer::drip(s, "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + data, 1);
    };
    struct Case {
        const char* name;
        TestServer::Handler handler;
        int deadlineMs;
        const char* text;
        qint64 delivered;
    };
    const Case cases[] {
        {"endless body", endless, 0, "the recording is larger than the limit of 262144 bytes", -1},
        {"Content-Length above the limit", tooLong, 0, "the recording is larger than the limit of 262144 bytes", 0},
        {"slow drip", drip, 300, "the transfer took longer than 0.3 s", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestServer server(c.handler);
        Download d;
        d.useCache(cacheDir);
        d.reader->setMaxSize(limit);
        d.reader->setDeadline(c.deadlineMs);
        d.fetch(server.url("/rec.ogg"));
        EXPECT_EQ(d.states.last(), QString::fromLatin1(c.text)) << d.dump();
        if (c.delivered >= 0)
            EXPECT_EQ(d.sink->in->total, c.delivered);
        EXPECT_LE(d.sink->in->total, limit);
        EXPECT_EQ(d.completes, 1);
        EXPECT_EQ(filesUnder(tmp.path()), QStringList());
    }

    const QString path = writeFile("big.ogg", QByteArray(limit + 1, 'x'));
    Download d;
    d.reader->setMaxSize(limit);
    d.fetch(path);
    EXPECT_EQ(d.states, QStringList {"the recording is larger than the limit of 262144 bytes"});
    EXPECT_EQ(d.sink->in->total, 0);
    EXPECT_EQ(QUrlReader::defaultMaxSize(), qint64(2) << 30);
}
