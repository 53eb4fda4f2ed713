#include "ReaderFixture.h"
#include "TestServer.h"

#include <QFile>
#include <QTcpSocket>

using ReaderCacheTest = ReaderFixture;

TEST(ReaderCacheName, IsPathAndQueryWithQuestionMarksAndDashesReplaced)
{
    struct Case {
        const char* url;
        const char* name;
        bool safe;
    };
    const Case cases[] {
        {"http://h:8080/calls/fetch?id=1-2#part", "/calls/fetch_id=1_2", true},
        {"https://user:pw@h/rec-1.ogg", "/rec_1.ogg", true},
        {"http://h/a/../b.ogg", "/a/../b.ogg", false},
        {"http://h/%2e%2e/escaped", "/../escaped", false},
        {"http://h/..%2Fescaped", "/..%2Fescaped", false},
        {"http://h/a\\..\\..\\escaped", "/a\\..\\..\\escaped", false},
        {"http://h/a%5C..%5Cescaped", "/a\\..\\escaped", false},
        {"http://h/x%00y", "/x%00y", false},
        {"http://h/fetch?f=/../../escaped", "/fetch_f=/../../escaped", false},
        {"http://h", "", false},         // would name the cache directory itself
        {"http://h?id=7", "_id=7", false}, // would name a sibling of it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        const QString name = QUrlReader::cacheName(QUrl(QString::fromLatin1(c.url)));
        EXPECT_EQ(name, QString::fromLatin1(c.name));
        EXPECT_EQ(QUrlReader::isSafeCacheName(name), c.safe);
    }
}

TEST_F(ReaderCacheTest, SecondFetchReadsTheCachedCopyAndWritesNothing)
{
    const QByteArray data = pattern(20000);
    TestServer server([&](QTcpSocket* s, const QByteArray&) {
        s->write(TestServer::response(200, "OK", data));
        s->disconnectFromHost();
    });
    {
        Download d;
        d.useCache(cacheDir);
        d.fetch(server.url("/fetch?id=7"));
        EXPECT_EQ(d.sink->in->bytes, data);
    }
    const QString cached = cacheDir + "/fetch_id=7";
    ASSERT_EQ(filesUnder(tmp.path()), QStringList {cached});
    QFile f(cached);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), data);
    const QDateTime written = QFileInfo(cached).lastModified();

    Download again;
    again.useCache(cacheDir);
    again.fetch(server.url("/fetch?id=7"));
    EXPECT_EQ(server.connections, 1) << "the network is not asked again";
    EXPECT_EQ(again.log, QStringList({"status 8192 20000", "status 16384 20000", "status 20000 20000", "complete"}));
    EXPECT_EQ(again.sink->in->bytes, data);
    EXPECT_EQ(QFileInfo(cached).lastModified(), written);
    EXPECT_EQ(filesUnder(tmp.path()), QStringList {cached});
}

// A name in a subdirectory that does not exist, and names that would leave
// the cache directory: each is fetched from the network with caching off.
TEST_F(ReaderCacheTest, NamesOutsideTheCacheDirectoryLevelAreNeitherReadNorWritten)
{
    const QByteArray data = pattern(5000);
    TestServer server([&](QTcpSocket* s, const QByteArray&) {
        s->write(TestServer::response(200, "OK", data));
        s->disconnectFromHost();
    });
    // A planted file where a traversing lookup would find it.
    const QString planted = writeFile("escaped", "not the recording");
    for (const char* path : {"/calls/fetch?id=1-2", "/../escaped", "/%2e%2e/escaped", "/..%2Fescaped",
                             "/..%5Cescaped", "/x%00y", "/fetch?f=/../../escaped"}) {
        SCOPED_TRACE(path);
        Download d;
        d.useCache(cacheDir);
        d.fetch(server.url(QString::fromLatin1(path)));
        EXPECT_EQ(d.sink->in->bytes, data) << d.dump();
        EXPECT_EQ(filesUnder(tmp.path()), QStringList {planted});
    }
    EXPECT_EQ(server.connections, 7);

    // Nor does an empty cache directory make the URL's path a file name.
    Download d;
    d.useCache(QString());
    d.fetch(server.url(planted));
    EXPECT_EQ(d.sink->in->bytes, data) << d.dump();
    EXPECT_EQ(filesUnder(tmp.path()), QStringList {planted});
}
