// The call's whole length, read from the end of the file before the file
// has arrived, where its bytes can be read by range.

#include "PlayerFixture.h"

#include "plot/FormatTime.h"

#include <QElapsedTimer>

using namespace playertest;

namespace {

// Serves `body` slowly (`piece` bytes a millisecond) to a plain GET, and a
// range request at once as 206 when `ranges`.
std::unique_ptr<TestServer> slowServer(const QByteArray& body, bool ranges, int piece)
{
    return archiveServer(body, ranges, piece, false);
}

QString lastTotal(const SignalLog& log)
{
    return log.playTime.isEmpty() ? QString() : log.playTime.last().at(1).toString();
}

// A slow download of a long call shows the whole call within a second of
// add() where the server serves ranges (and a local file at once); without
// ranges the length shown is what has been decoded, and the server is asked
// once. The decoded length still rules playback: nothing plays past it.
TEST_F(PlayerFixture, TheCallsLengthIsKnownEarlyWhereRangesAreServed)
{
    constexpr double seconds = 600;
    const QByteArray body = toByteArray(muLawRecording(seconds));
    const QString whole = formatTime(seconds);
    const struct {
        const char* name;
        bool local;
        bool ranges;
    } rows[] = {
        { "a local file", true, false },
        { "a server that serves ranges", false, true },
        { "a server without ranges", false, false },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        renew();
        SignalLog log(player.get());
        // About 100 kB/s: the 4.8 MB take most of a minute.
        const std::unique_ptr<TestServer> server = slowServer(body, row.ranges, 100);
        const QString url = row.local ? write(QStringLiteral("long.ogg"), muLawRecording(seconds))
                                      : server->url(QStringLiteral("/long.ogg"));
        QElapsedTimer clock;
        clock.start();
        player->add(url);
        if (row.local || row.ranges) {
            ASSERT_TRUE(waitUntil([&] { return lastTotal(log) == whole; }, 1000))
                << "total " << lastTotal(log).toStdString() << " after " << clock.elapsed() << " ms";
            if (!row.local) {
                EXPECT_LT(decoded(), seconds / 2) << "the whole file arrived: no test of an early length";
                // Playing goes by the audio there is: the position stays within it.
                ASSERT_TRUE(waitUntil([&] { return player->isActive(); }, 5000));
                settle(300);
                EXPECT_LE(player->position() / 1000.0, decoded());
                EXPECT_EQ(lastTotal(log), whole);
            }
        } else {
            ASSERT_TRUE(waitUntil([&] { return decoded() > 20; }, 5000));
            settle(500);
            EXPECT_NE(lastTotal(log), whole);
            ASSERT_FALSE(log.playTime.isEmpty());
            EXPECT_EQ(server->requests.size(), 1);
        }
    }
}

// A seek past the decoded audio waits for the download; where the server
// serves no ranges the host is told so, once, whenever the seek came
// (before the server's answer or after it). A server with ranges is not
// said to refuse them.
TEST_F(PlayerFixture, ASeekPastTheDecodedAudioSaysWhenTheServerCannotSeek)
{
    const QByteArray body = toByteArray(muLawRecording(600));
    const QString text = QStringLiteral("The server does not support seeking; waiting for the download");
    const struct {
        const char* name;
        bool ranges;
        bool seekAtOnce; // before any answer, else once audio plays
    } rows[] = {
        { "no ranges, a seek right after add()", false, true },
        { "no ranges, a seek while playing", false, false },
        { "ranges served", true, false },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        renew();
        SignalLog log(player.get());
        const std::unique_ptr<TestServer> server = slowServer(body, row.ranges, 100);
        player->add(server->url(QStringLiteral("/long.ogg")));
        if (row.seekAtOnce)
            player->seek(500);
        // A seek made at once waits without playing: for the audio there.
        ASSERT_TRUE(waitUntil([&] { return row.seekAtOnce ? decoded() > 5 : player->isActive(); }, 5000));
        if (!row.seekAtOnce) {
            player->seek(500);
            player->seek(550);
        }
        settle(300);
        int told = 0;
        for (const QList<QVariant>& a : log.status)
            told += a[0].toString() == text;
        EXPECT_EQ(told, row.ranges ? 0 : 1);
        // Counted from the start: a server with ranges serves the target
        // by a transfer of its own.
        EXPECT_LT(player->recording()->leg(0)->heldEnd(0), 500u * 8000) << "the audio at the target had arrived: no wait to tell of";
    }
}

} // namespace
