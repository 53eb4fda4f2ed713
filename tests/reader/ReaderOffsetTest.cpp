#include "RangeTestServer.h"
#include "ReaderFixture.h"

#include <optional>

namespace {

class ReaderFromOffset : public ReaderFixture {};

// A transfer that starts at byte N hands the graph the head first, then
// the file from N to its end, and counts progress in the whole file's
// bytes; a server that cannot start there fails it with a message instead
// of sending the file from its start.
TEST_F(ReaderFromOffset, HeadThenTheRestFromTheOffset)
{
    const QByteArray file = pattern(300000);
    const QByteArray head = file.left(1000);
    const qint64 offset = 123457;
    struct Row {
        const char* name;
        std::optional<RangeMode> server; // none: a local file
        const char* failure;             // null: the transfer succeeds
    } rows[] = {
        {"local file", std::nullopt, nullptr},
        {"ranges served", RangeMode::Served, nullptr},
        {"ranges refused", RangeMode::Refused, "The server does not support seeking; waiting for the download"},
        {"a 200 to a range request", RangeMode::WholeAnswer,
         "The server does not support seeking; waiting for the download"},
        {"closes mid-range", RangeMode::ClosesMidRange, nullptr},
    };
    const QString path = writeFile("call.ogg", file);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        std::unique_ptr<TestServer> server;
        if (r.server)
            server = rangeServer(file, *r.server);
        Download d;
        d.reader->setStartOffset(offset, head);
        d.fetch(server ? server->url("/call.ogg") : path);
        ASSERT_EQ(d.completes, 1);
        if (r.failure) {
            EXPECT_EQ(d.states.last(), QString::fromLatin1(r.failure));
            EXPECT_TRUE(d.sink->in->bytes.isEmpty()) << "nothing of a refused answer reaches the graph";
            continue;
        }
        if (server) {
            EXPECT_TRUE(server->requests.front().contains("\r\nRange: bytes=123457-\r\n"));
        }
        if (r.server == RangeMode::ClosesMidRange) {
            // The body stops short of its Content-Length: a failed transfer.
            EXPECT_EQ(d.sink->in->bytes, head + file.mid(offset, (file.size() - offset) / 2));
            EXPECT_EQ(d.states.last(), "Connection closed before the response was complete");
            continue;
        }
        EXPECT_EQ(d.sink->in->bytes, head + file.mid(offset));
        EXPECT_EQ(d.statusLines().last(), QStringLiteral("status %1 %1").arg(file.size()));
    }
}

} // namespace
