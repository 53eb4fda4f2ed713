/*
 * Drives the reader over HTTP against a TestServer in the same process and checks the signals it
 * emits and the bytes that reach the sink. A test hands the server a lambda that scripts the raw
 * answer, then a Download runs the event loop until the transfer completes, so server and reader
 * take turns on one loop. What happened is read back afterwards from the Download's log, states
 * and sink, and from the server's record of requests and connections. Tests that turn the cache on
 * also list the scratch directory, where the cache lies, to see what the transfer left on disk.
 */
#include "ReaderFixture.h"
#include "TestServer.h"

#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <functional>

using ReaderHttpTest = ReaderFixture;

namespace {

// The i * 13 part repeats after 256 bytes, so the i >> 10 part shifts it by one for each further
// KiB: byte 0 is 0 and byte 1024 is 1. A lost or swapped block therefore changes the comparison
// with the sink.
QByteArray body(qsizetype size)
{
    QByteArray b(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        b[i] = char(i * 13 + (i >> 10));
    return b;
}

// The done values of the status lines, and whether every total is `total`.
std::vector<int> doneValues(const QStringList& statusLines, int total, bool* totalsMatch)
{
    // A status line reads "status <done> <total>", so after the split part 1 is done and part 2 is
    // total. With no lines the match stays true, so a caller that needs progress must also check
    // that the result is not empty.
    std::vector<int> done;
    *totalsMatch = true;
    for (const QString& line : statusLines) {
        const QStringList parts = line.split(u' ');
        // toInt() gives 0 for a number beyond 32 bits, so this helper suits only small bodies; the
        // test with the huge Content-Length parses its lines itself.
        done.push_back(parts[1].toInt());
        *totalsMatch = *totalsMatch && parts[2].toInt() == total;
    }
    return done;
}

} // namespace

TEST_F(ReaderHttpTest, FetchesPathAndQueryAndReportsEveryStateInOrder)
{
    const QByteArray data = body(100000);
    // disconnectFromHost() closes the socket only after the pending bytes are written, so the
    // whole response still goes out.
    TestServer server([&](QTcpSocket* s, const QByteArray&) {
        s->write(TestServer::response(200, "OK", data));
        s->disconnectFromHost();
    });
    Download d;
    d.fetch(server.url("/calls/fetch?id=1-2#part"));

    ASSERT_EQ(server.requests.size(), 1);
    // The comparison is byte for byte: the query is sent, the fragment "#part" is not, the port
    // stands in Host, and one more header field would fail the test.
    EXPECT_EQ(server.requests[0], QStringLiteral("GET /calls/fetch?id=1-2 HTTP/1.1\r\nHost: 127.0.0.1:%1\r\n"
                                                 "Connection: close\r\n\r\n")
                                      .arg(server.port())
                                      .toLatin1());
    EXPECT_EQ(d.states, QStringList({"Starting download", "Host lookup", "Connecting", "Sending", "Reading",
                                     "Closing", "Unconnected"}));
    bool totalsMatch = false;
    const std::vector<int> done = doneValues(d.statusLines(), data.size(), &totalsMatch);
    EXPECT_TRUE(totalsMatch) << d.dump();
    ASSERT_FALSE(done.empty());
    // Equal neighbours pass as sorted; the last value must still be the full 100000.
    EXPECT_TRUE(std::is_sorted(done.begin(), done.end()));
    EXPECT_EQ(done.back(), data.size());
    EXPECT_EQ(d.sink->in->bytes, data);
    EXPECT_EQ(d.sink->in->ends, 1);
    EXPECT_EQ(d.completes, 1);
    EXPECT_EQ(d.log.last(), "complete");
    for (uint32_t b : d.sink->in->blocks)
        EXPECT_LE(b, 8192u);
}

// Ways a server may frame or pace a good response.
TEST_F(ReaderHttpTest, ReadsEveryBodyFraming)
{
    const QByteArray data = body(30000);
    const QByteArray small = data.left(1500);
    struct Case {
        const char* name;
        std::function<void(QTcpSocket*)> answer;
        // The total that status lines must carry: the body size when Content-Length gives it, -1
        // when the length is unknown until the end.
        int total;
        bool provisional;
        QByteArray expected;
    };
    const std::vector<Case> cases {
        {"no Content-Length, ends with the connection",
         [&](QTcpSocket* s) {
             s->write("HTTP/1.1 200 OK\r\nContent-Type: audio/ogg\r\n\r\n" + data);
             s->disconnectFromHost();
         },
         -1, false, data},
        {"HTTP/1.0 without length",
         [&](QTcpSocket* s) {
             s->write("HTTP/1.0 200 OK\r\n\r\n" + data);
             s->disconnectFromHost();
         },
         -1, false, data},
        {"chunked",
         [&](QTcpSocket* s) {
             s->write(TestServer::chunked(data, 1000));
             s->disconnectFromHost();
         },
         -1, false, data},
        {"interim 100 first",
         [&](QTcpSocket* s) {
             // Both responses go out in one write, so the bytes of the final header may arrive
             // together with the interim one and must not be lost with it.
             s->write("HTTP/1.1 100 Continue\r\n\r\n" + TestServer::response(200, "OK", data));
             s->disconnectFromHost();
         },
         int(data.size()), true, data},
        {"dripping a few bytes at a time, header included",
         [&](QTcpSocket* s) { TestServer::drip(s, TestServer::response(200, "OK", small), 7); }, int(small.size()),
         false, small},
        {"dripping a chunked body",
         [&](QTcpSocket* s) { TestServer::drip(s, TestServer::chunked(small, 100), 5); }, -1, false, small},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestServer server([&](QTcpSocket* s, const QByteArray&) { c.answer(s); });
        Download d;
        d.fetch(server.url("/rec.ogg"));
        EXPECT_EQ(d.sink->in->bytes, c.expected);
        bool totalsMatch = false;
        // The done values are not needed here, only the verdict on the totals.
        doneValues(d.statusLines(), c.total, &totalsMatch);
        EXPECT_TRUE(totalsMatch) << d.dump();
        EXPECT_EQ(d.log.count("provisional"), c.provisional ? 1 : 0);
        // A failure would add its text after this state, so having it last shows that the transfer
        // ended well.
        EXPECT_EQ(d.states.last(), "Unconnected") << d.dump();
        EXPECT_EQ(d.completes, 1);
        EXPECT_EQ(d.sink->in->ends, 1);
    }
}

// Everything that must end a transfer as failed, with the cache on: the
// failure text comes through downloadState right before the one
// downloadComplete, and no cache file is left behind.
TEST_F(ReaderHttpTest, FailuresReportTheirTextAndLeaveNoCacheFile)
{
    const QByteArray data = body(20000);
    // Promises 100000 bytes while the cases send 20000, so the connection ends with 80000 still
    // missing.
    const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n";
    struct Case {
        const char* name;
        std::function<void(QTcpSocket*)> answer;
        QString text;  // the failure text, or its beginning
        bool dataSeen; // whether some of the body was pushed before the failure
    };
    const QString cutShort = QStringLiteral("Connection closed before the response was complete");
    const std::vector<Case> cases {
        {"reset in the middle of the body",
         [&](QTcpSocket* s) {
             s->write(head + data);
             s->flush();
             // A reset can discard bytes the other side has not read yet. The flush and the 50 ms
             // give the reader time to take the data, which this case expects to see in the sink.
             // With the socket as context the timer does not fire once the socket is gone.
             QTimer::singleShot(50, s, [s] { TestServer::reset(s); });
         },
         cutShort, true},
        {"closed in the middle of the body",
         [&](QTcpSocket* s) {
             s->write(head + data);
             s->disconnectFromHost();
         },
         cutShort, true},
        {"chunked body without its last chunk",
         [&](QTcpSocket* s) {
             // The closing chunk "0\r\n\r\n" is 5 bytes long; without it the body has all its data
             // but no end.
             s->write(TestServer::chunked(data, 1000).chopped(5));
             s->disconnectFromHost();
         },
         cutShort, true},
        {"closed without a response", [&](QTcpSocket* s) { s->disconnectFromHost(); }, cutShort, false},
        {"not HTTP",
         [&](QTcpSocket* s) {
             s->write("HELLO\r\n\r\n");
             s->disconnectFromHost();
         },
         QStringLiteral("Invalid HTTP response"), false},
        {"oversized header",
         [&](QTcpSocket* s) {
             s->write("HTTP/1.1 200 OK\r\nX-Filler: " + QByteArray(100000, 'a') + "\r\n\r\n" + data);
             s->disconnectFromHost();
         },
         QStringLiteral("HTTP response header too large"), false},
        {"many small header fields",
         [&](QTcpSocket* s) {
             // 20000 fields of 4 bytes make 80000 bytes of header in which no single line is long,
             // so a limit on line length alone would not stop it.
             QByteArray fields;
             for (int i = 0; i < 20000; ++i)
                 fields += "a:\r\n";
             s->write("HTTP/1.1 200 OK\r\n" + fields + "\r\n" + data);
             s->disconnectFromHost();
         },
         QStringLiteral("HTTP response header too large"), false},
        {"404",
         [&](QTcpSocket* s) {
             s->write(TestServer::response(404, "Not Found", "<html>no such call</html>"));
             s->disconnectFromHost();
         },
         QStringLiteral("HTTP 404 Not Found"), false},
        {"503 after an interim 100",
         [&](QTcpSocket* s) {
             s->write("HTTP/1.1 100 Continue\r\n\r\n" + TestServer::response(503, "Service Unavailable", data));
             s->disconnectFromHost();
         },
         QStringLiteral("HTTP 503 Service Unavailable"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestServer server([&](QTcpSocket* s, const QByteArray&) { c.answer(s); });
        Download d;
        d.useCache(cacheDir);
        d.fetch(server.url("/fetch"));
        // Guards the index of the last line but one below.
        ASSERT_GE(d.log.size(), 2);
        EXPECT_EQ(d.completes, 1);
        EXPECT_EQ(d.log.last(), "complete");
        EXPECT_TRUE(d.log[d.log.size() - 2].startsWith("state " + c.text)) << d.dump();
        EXPECT_EQ(!d.sink->in->bytes.isEmpty(), c.dataSeen) << d.dump();
        if (!c.dataSeen) {
            EXPECT_TRUE(d.statusLines().isEmpty()) << d.dump();
        }
        // The test writes no files of its own, so the whole scratch directory must be empty, not
        // just the cache inside it.
        EXPECT_EQ(filesUnder(tmp.path()), QStringList()) << d.dump();
    }
}

TEST_F(ReaderHttpTest, RefusedConnectionFails)
{
    // The server is created to obtain a port that was free and is destroyed at the end of the
    // block, so nothing listens there when the reader connects.
    quint16 port = 0;
    {
        TestServer gone([](QTcpSocket*, const QByteArray&) {});
        port = gone.port();
    }
    Download d;
    d.fetch(QStringLiteral("http://127.0.0.1:%1/rec.ogg").arg(port));
    // The socket's own states come first and the error text last; "Closing" is missing because no
    // connection was made.
    EXPECT_EQ(d.states, QStringList({"Starting download", "Host lookup", "Connecting", "Unconnected",
                                     "Connection refused"}));
    EXPECT_EQ(d.log.last(), "complete");
    EXPECT_EQ(d.completes, 1);
}

TEST_F(ReaderHttpTest, CancelInTheMiddleOfTheBodyEndsTheTransferAndDropsTheCacheFile)
{
    const QByteArray data = body(10000);
    // The socket stays open with most of the body owed, so the cancel alone can end the transfer;
    // without it fetch() would run into its timeout.
    TestServer server([&](QTcpSocket* s, const QByteArray&) {
        s->write("HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\n" + data); // and then nothing more
    });
    Download d;
    d.useCache(cacheDir);
    // Slots run in the order they were connected, so the Download logs the status line before the
    // cancel takes effect. The status comes before its block is pushed, which is why even the
    // first block stays out of the sink.
    QObject::connect(d.reader, &QUrlReader::downloadStatus, d.reader, &QUrlReader::cancel);
    d.fetch(server.url("/fetch"));
    EXPECT_EQ(d.statusLines().size(), 1) << d.dump();
    EXPECT_TRUE(d.sink->in->bytes.isEmpty()) << "nothing enters the graph after a cancel";
    EXPECT_EQ(d.log.mid(d.log.size() - 2), QStringList({"state Request aborted", "complete"}));
    EXPECT_EQ(d.completes, 1);
    EXPECT_EQ(filesUnder(tmp.path()), QStringList());
}

// A slot may delete the graph, and the reader with it, from any signal of
// an HTTP transfer. Run under ASan this shows any touch of freed memory.
TEST_F(ReaderHttpTest, GraphDestroyedFromASlotDuringATransfer)
{
    const QByteArray data = body(50000);
    TestServer server([&](QTcpSocket* s, const QByteArray&) {
        TestServer::drip(s, TestServer::response(200, "OK", data), 4096);
    });
    // Triggers are matched as prefixes of log lines: "status" stands for the first progress line
    // and does not match the "state ..." ones.
    const QStringList triggers {"state Starting download", "state Connecting", "state Reading", "status", "complete"};
    for (const QString& trigger : triggers) {
        SCOPED_TRACE(trigger.toStdString());
        Download d;
        d.useCache(cacheDir);
        d.destroyGraphOn(trigger, server.url("/fetch"));
        // By the time of "complete" the transfer is over and its cache file may rightly exist, so
        // that round is left out.
        if (trigger != "complete") {
            EXPECT_EQ(filesUnder(tmp.path()), QStringList()) << "an abandoned transfer keeps no cache file";
        }
        // A file found in the next round can then only come from that round.
        QDir(cacheDir).removeRecursively();
    }
}

// Only http, https, file and plain paths are fetched; any other scheme
// fails from the event loop without a connection, whatever it resembles.
TEST_F(ReaderHttpTest, OtherSchemesFailAsUnsupported)
{
    // A live server stands behind each URL, so the zero connections below show that the scheme was
    // turned down before any attempt to connect.
    TestServer server([](QTcpSocket* s, const QByteArray&) { s->disconnectFromHost(); });
    for (const char* scheme : {"htp", "ftp", "HTTPX", "data", "javascript"}) {
        SCOPED_TRACE(scheme);
        Download d;
        d.useCache(cacheDir);
        d.fetch(QStringLiteral("%1://127.0.0.1:%2/rec.ogg").arg(QString::fromLatin1(scheme)).arg(server.port()));
        // The two lines are the whole log: not even "Starting download" is reported.
        EXPECT_EQ(d.log, QStringList({"state unsupported URL scheme", "complete"}));
    }
    EXPECT_EQ(server.connections, 0);
    EXPECT_EQ(filesUnder(tmp.path()), QStringList());
}

// A Content-Length of 2^32 and more is reported whole, not cut to 32 bits.
TEST_F(ReaderHttpTest, ContentLengthsPastFourGibibytesAreReportedWhole)
{
    // Cut to 32 bits this would be 5, less than the 20000 bytes sent, so both the totals and the
    // delivered bytes would show it.
    const qint64 total = (qint64(1) << 32) + 5;
    const QByteArray data = body(20000);
    TestServer server([&](QTcpSocket* s, const QByteArray&) {
        s->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(total) + "\r\n\r\n" + data);
        s->disconnectFromHost();
    });
    Download d;
    // Lifts the limit to 8 GiB so that the announced 4 GiB and 5 bytes are accepted.
    d.reader->setMaxSize(qint64(8) << 30);
    d.fetch(server.url("/rec.ogg"));
    bool totalsMatch = false;
    std::vector<qint64> done;
    for (const QString& line : d.statusLines()) {
        const QStringList parts = line.split(u' ');
        done.push_back(parts[1].toLongLong());
        // The flag starts false and the loop stops at the first mismatch, so it ends true only if
        // there was a status line and all totals matched.
        totalsMatch = parts[2].toLongLong() == total;
        if (!totalsMatch)
            break;
    }
    EXPECT_TRUE(totalsMatch) << d.dump();
    ASSERT_FALSE(done.empty());
    EXPECT_EQ(done.back(), 20000);
    EXPECT_EQ(d.sink->in->bytes, data);
    // The server closes after 20000 bytes, so the transfer fails, yet what arrived has been
    // delivered.
    EXPECT_EQ(d.states.last(), "Connection closed before the response was complete");

    // Above the default limit of 2 GiB it is refused before the body.
    Download limited;
    limited.fetch(server.url("/rec.ogg"));
    EXPECT_TRUE(limited.statusLines().isEmpty()) << limited.dump();
    EXPECT_EQ(limited.states.last(), "the recording is larger than the limit of 2048 MiB");
}
