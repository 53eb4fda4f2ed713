// Playback that catches up with a slow download waits once, cleanly: it
// holds at the decoded end and plays on only when the minimum play length
// lies ahead again, not at every block that arrives.

#include "PlayerFixture.h"

#include <QPointer>
#include <QTcpSocket>

using playertest::PlayerFixture;
using playertest::SignalLog;

namespace {

TEST_F(PlayerFixture, AStallWaitsUntilTheMinimumLengthLiesAheadAgain)
{
    const QByteArray body = playertest::toByteArray(playertest::muLawRecording(60));
    QPointer<QTcpSocket> connection;
    TestServer server([&](QTcpSocket* s, const QByteArray&) {
        s->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n");
        connection = s;
    });
    qsizetype sent = 0;
    // Sends the bytes of about `seconds` more of the call.
    const auto send = [&](double seconds) {
        const qsizetype n = std::min<qsizetype>(body.size() - sent, qsizetype(body.size() * seconds / 60));
        connection->write(body.mid(sent, n));
        sent += n;
    };
    player->add(server.url(QStringLiteral("/slow.ogg")));
    ASSERT_TRUE(waitUntil([&] { return !connection.isNull(); }));
    send(15);
    ASSERT_TRUE(waitUntil([&] { return player->isActive(); }));

    // Playback reaches the decoded end: held there.
    SignalLog log(player.get());
    QSignalSpy playing(player.get(), &Player::playing);
    report(int(decoded() * 1000));
    ASSERT_EQ(player->state(), PlaybackState::Stalled);
    const int heldAt = player->position();

    // A few seconds more are not enough to play on.
    const double before = decoded();
    send(3);
    ASSERT_TRUE(waitUntil([&] { return decoded() > before + 2.5; }));
    EXPECT_EQ(player->state(), PlaybackState::Stalled) << "played on with " << decoded() - heldAt / 1000.0 << " s ahead";
    EXPECT_EQ(player->position(), heldAt);
    ASSERT_FALSE(log.downloadsWith("buffering").isEmpty());

    // The minimum length ahead: on from where it stood.
    send(9);
    ASSERT_TRUE(waitUntil([&] { return player->state() == PlaybackState::Playing; }));
    EXPECT_GE(decoded() - heldAt / 1000.0, player->minlength());
    EXPECT_EQ(log.paused.size(), 1);
    EXPECT_EQ(playing.size(), 1);
    send(60);
}

} // namespace

namespace {

// A call shorter than the minimum play length plays once it has arrived,
// fetched once, however the server frames it.
TEST_F(PlayerFixture, AShortCallIsFetchedOnceWhateverItsFraming)
{
    const QByteArray body = playertest::toByteArray(playertest::muLawRecording(3));
    const struct {
        const char* name;
        QByteArray response;
    } rows[] = {
        { "with a length", "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body },
        { "without a length", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + body },
        { "chunked", TestServer::chunked(body, 4000) },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        renew();
        TestServer server([&](QTcpSocket* s, const QByteArray&) {
            TestServer::drip(s, row.response, 2000);
        });
        player->add(server.url(QStringLiteral("/short.ogg")));
        ASSERT_TRUE(waitUntil([&] { return player->isActive(); }, 5000)) << server.requests.size() << " requests, " << playbackStateName(player->state()) << ", " << decoded() << " s, " << player->failure().toStdString();
        settle(300);
        EXPECT_EQ(server.requests.size(), 1);
    }
}

} // namespace
