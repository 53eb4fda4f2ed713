#include "TestServer.h"
#include "reader/HttpClient.h"
#include "reader/TlsSocket.h"

#include <QTcpSocket>

#include <algorithm>
#include "Wait.h"

#include <gtest/gtest.h>

namespace {

// The client's request and data notifications in order.
struct ClientLog {
    // The lambdas capture this, so a log has to stay where it was built: a copy would receive no
    // lines. Flags print as 0 or 1, so "finished 2 1" means that request 2 ended with an error.
    explicit ClientLog(HttpClient& c)
    {
        QObject::connect(&c, &HttpClient::requestStarted, &c, [this](int id) { lines << QStringLiteral("started %1").arg(id); });
        QObject::connect(&c, &HttpClient::requestFinished, &c,
                         [this](int id, bool e) { lines << QStringLiteral("finished %1 %2").arg(id).arg(e); });
        QObject::connect(&c, &HttpClient::responseHeaderReceived, &c,
                         [this](const HttpResponseHeader& h) { lines << QStringLiteral("header %1").arg(h.statusCode()); });
        QObject::connect(&c, &HttpClient::done, &c, [this](bool e) { lines << QStringLiteral("done %1").arg(e); });
    }
    QStringList lines;
};

} // namespace

TEST(HttpClient, RunsRequestsInOrderFromTheEventLoop)
{
    // Two interim responses precede the real one. Each of the three headers is announced, but only
    // the 200 has a body and ends the request. disconnectFromHost still sends what is waiting to
    // be written before it closes.
    TestServer server([](QTcpSocket* s, const QByteArray&) {
        s->write("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 103 Early Hints\r\nLink: </a>\r\n\r\n"
                 "HTTP/1.1 200 OK\r\nContent-Type: audio/ogg\r\nContent-Length: 5\r\n\r\nhello");
        s->disconnectFromHost();
    });
    HttpClient client;
    ClientLog log(client);
    QByteArray body;
    // Appends, because a body may be announced in more than one piece.
    QObject::connect(&client, &HttpClient::readyRead, &client, [&](const HttpResponseHeader&) { body += client.readAll(); });

    const int host = client.setHost("127.0.0.1", server.port());
    const int get = client.get("/rec.ogg");
    EXPECT_GT(get, host);
    EXPECT_TRUE(log.lines.isEmpty()) << "nothing runs inside the calls that queue";

    ASSERT_TRUE(waitUntil([&] { return log.lines.contains("done 0"); }, 5000));
    EXPECT_EQ(log.lines, QStringList({QStringLiteral("started %1").arg(host), QStringLiteral("finished %1 0").arg(host),
                                      QStringLiteral("started %1").arg(get), "header 100", "header 103", "header 200",
                                      QStringLiteral("finished %1 0").arg(get), "done 0"}));
    EXPECT_EQ(body, "hello");
    // The last response is the 200, not an interim one, and its fields are found whatever the case
    // of their names.
    const HttpResponseHeader r = client.lastResponse();
    EXPECT_EQ(r.reasonPhrase(), "OK");
    EXPECT_EQ(r.value("content-type"), "audio/ogg");
    EXPECT_EQ(r.contentLength(), 5);
    EXPECT_EQ(client.state(), HttpClient::Unconnected);
}

// Every request that was queued hears of an abort, so that a caller waiting
// for the last one is never left waiting.
TEST(HttpClient, AbortFinishesEveryPendingRequest)
{
    HttpClient client;
    ClientLog log(client);
    const int host = client.setHost("127.0.0.1", 9);
    const int get = client.get("/rec.ogg");
    // Comes before the event loop has run, so neither request has started: the log holds no
    // "started" line, just a failed finish for each id and then the failed done.
    client.abort();
    EXPECT_EQ(log.lines, QStringList({QStringLiteral("finished %1 1").arg(host), QStringLiteral("finished %1 1").arg(get),
                                      "done 1"}));
    EXPECT_EQ(client.error(), HttpClient::Aborted);
    EXPECT_EQ(client.errorString(), "Request aborted");
    settle(20);
    EXPECT_EQ(log.lines.size(), 3) << "nothing is started afterwards";
}

// A TLS socket that was handed over and then went away must not be
// replaced by a plain connection to the same port.
TEST(HttpClient, AGoneSocketFailsTheRequestInsteadOfFallingBackToPlainText)
{
    // Answers in plain text with a 200, so a client that fell back to an ordinary connection would
    // end with "done 0" and raise the connection count.
    TestServer server([](QTcpSocket* s, const QByteArray&) { s->write("HTTP/1.1 200 OK\r\n\r\nplain"); });
    HttpClient client;
    ClientLog log(client);
    auto* tls = new TlsSocket;
    client.setSocket(tls);
    client.setHost("127.0.0.1", server.port());
    const int get = client.get("/");
    // Deleted after the requests are queued but before they run, so the client has to notice the
    // loss when it gets to them.
    delete tls;
    ASSERT_TRUE(waitUntil([&] { return log.lines.contains("done 1"); }, 5000));
    EXPECT_TRUE(log.lines.contains(QStringLiteral("finished %1 1").arg(get)));
    EXPECT_EQ(server.connections, 0);
}

TEST(HttpClient, RefusesRequestTargetsThatWouldBreakTheRequestLine)
{
    // A space would split the request line in the wrong place, a line break would add a header of
    // its own, and an empty target leaves nothing to ask for.
    for (const char* target : {"/a b", "/a\r\nX-Injected: 1", ""}) {
        SCOPED_TRACE(target);
        HttpClient client;
        ClientLog log(client);
        client.setHost("127.0.0.1", 9);
        const int get = client.get(QString::fromLatin1(target));
        ASSERT_TRUE(waitUntil([&] { return log.lines.contains("done 1"); }, 5000));
        EXPECT_TRUE(log.lines.contains(QStringLiteral("finished %1 1").arg(get)));
        // The text tells this refusal apart from a failed connection to port 9, which would also
        // end in "done 1".
        EXPECT_EQ(client.errorString(), "Invalid request target");
    }
}

// A server that goes quiet, before its answer or in the middle of a body,
// fails the request instead of keeping it waiting for ever.
TEST(HttpClient, ASilentConnectionTimesOut)
{
    const std::pair<const char*, QByteArray> cases[] = {
        {"silent after the request", QByteArray()},
        {"stalled mid-body", QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nhalf")},
    };
    for (const auto& [what, answer] : cases) {
        const QByteArray sent = answer;
        // Writes without closing, so only the idle timer can end the request. In the second case 4
        // of the promised 100 bytes arrive and the other 96 stay due.
        TestServer server([sent](QTcpSocket* s, const QByteArray&) { s->write(sent); });
        HttpClient client;
        // Given in milliseconds and reported in seconds, hence the 0.3 s in the expected text.
        client.setIdleTimeout(300);
        ClientLog log(client);
        client.setHost("127.0.0.1", server.port());
        const int get = client.get("/rec.ogg");
        ASSERT_TRUE(waitUntil([&] { return log.lines.contains("done 1"); }, 5000)) << what;
        EXPECT_TRUE(log.lines.contains(QStringLiteral("finished %1 1").arg(get))) << what;
        EXPECT_EQ(client.error(), HttpClient::TimedOut) << what;
        EXPECT_EQ(client.errorString(), "No data from 127.0.0.1 for 0.3 s") << what;
        EXPECT_EQ(client.state(), HttpClient::Unconnected) << what;
    }
}

// A server that sends faster than the body is taken: each announcement
// carries at most one slice, however much the server has sent by then.
TEST(HttpClient, TakesABusySocketASliceAtATime)
{
    const QByteArray data(4 * 1024 * 1024, 'x');
    // Takes data by reference, which works because data is declared first and so outlives the
    // server.
    TestServer server([&](QTcpSocket* s, const QByteArray&) {
        s->write(TestServer::response(200, "OK", data));
        s->disconnectFromHost();
    });
    HttpClient client;
    qint64 received = 0;
    qint64 largest = 0;
    int announcements = 0;
    QObject::connect(&client, &HttpClient::readyRead, &client, [&](const HttpResponseHeader&) {
        const qint64 n = client.readAll().size();
        received += n;
        largest = std::max(largest, n);
        ++announcements;
    });
    bool finished = false;
    QObject::connect(&client, &HttpClient::done, &client, [&](bool) { finished = true; });
    client.setHost("127.0.0.1", server.port());
    client.get("/rec.ogg");
    ASSERT_TRUE(waitUntil([&] { return finished; }, 20000));
    // The server closes as soon as its data is out, so the full count also shows that the slices
    // still unread at that point are delivered.
    EXPECT_EQ(received, data.size());
    EXPECT_LE(largest, HttpClient::inputSliceSize);
    // Follows from the two checks above: with no piece larger than a slice, the 4 MiB need at
    // least this many announcements.
    EXPECT_GE(announcements, data.size() / HttpClient::inputSliceSize);
}
