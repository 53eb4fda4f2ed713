// Items that give nothing to play, and what the player tells of them and of
// its state: the reason, a clean view, a scan that moves on past them, and
// the play time at the moments no position report comes.

#include "PlayerFixture.h"

using playertest::PlayerFixture;
using playertest::SignalLog;

namespace {

QByteArray statusOnlyRecording()
{
    rec::RecordingWriter w;
    w.add(rec::EventStreamEncoder::status({{1.0, u"Ringing"}}));
    return playertest::toByteArray(w.bytes());
}

class Failures : public PlayerFixture {
protected:
    QString writeBytes(const QString& name, const QByteArray& bytes) const
    {
        return write(name, std::vector<uint8_t>(bytes.begin(), bytes.end()));
    }
};

} // namespace

TEST_F(Failures, AnItemWithNothingToPlaySaysWhyAndLeavesNothingShown)
{
    TestServer server([](QTcpSocket* s, const QByteArray&) { s->write(TestServer::response(404, "Not Found", "gone")); });
    QByteArray wav("RIFF\x24\x00\x00\x00WAVEfmt ", 16);
    wav += QByteArray(4000, '\0');
    const struct {
        const char* name;
        QString url;
        QString reason;
    } rows[] = {
        {"text", writeBytes("notes.ogg", "Call notes, not a call.\n"), "not an Ogg recording"},
        {"wav", writeBytes("wav.ogg", wav), "not an Ogg recording"},
        {"empty", writeBytes("empty.ogg", {}), "not an Ogg recording"},
        {"events only", writeBytes("status.ogg", statusOnlyRecording()), "no voice stream"},
        {"404", server.url(QStringLiteral("/missing.ogg")), "HTTP 404 Not Found"},
    };
    const QString good = writeMuLaw("good.ogg", 12);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        renew();
        player->add(good);
        ASSERT_TRUE(waitForDownload());
        ASSERT_TRUE(player->isActive());
        player->add(row.url);
        SignalLog log(player.get());
        player->gotoNext();
        ASSERT_TRUE(waitForDownload());
        EXPECT_EQ(player->failure(), row.reason);
        EXPECT_EQ(player->playlist().back().failure, row.reason);
        ASSERT_FALSE(log.status.isEmpty());
        EXPECT_EQ(log.status.last()[0].toString(), row.reason);
        EXPECT_EQ(log.downloads().last(), "complete 0");
        EXPECT_EQ(player->state(), PlaybackState::Idle);
        // Nothing left of the call before: no plot, no length, no time.
        EXPECT_EQ(player->findPlot(QStringLiteral("call")), nullptr);
        EXPECT_EQ(player->maxDomain(), player->zoomWidth());
        ASSERT_FALSE(log.playTime.isEmpty());
        EXPECT_EQ(log.playTime.last()[1].toString(), "0:00:00.000");
        // Tried again (read anew where nothing reached 100 percent): the
        // same answer.
        player->play();
        ASSERT_TRUE(waitForDownload());
        EXPECT_FALSE(player->isActive());
        EXPECT_EQ(player->failure(), row.reason);

        // The next item starts clean.
        player->gotoNext();
        ASSERT_TRUE(waitForDownload());
        EXPECT_EQ(player->failure(), "");
        EXPECT_TRUE(player->isActive());
        EXPECT_EQ(player->playlist().back().failure, row.reason);
    }
    dropPlayer();
}

TEST_F(Failures, AScanMovesOnPastItemsThatFailOrEndEarly)
{
    const QString a = writeMuLaw("a.ogg", 12), shortOne = writeMuLaw("short.ogg", 1), c = writeMuLaw("c.ogg", 12);
    const QString missing = tmp.path() + QStringLiteral("/missing.ogg");
    player->scanList(QStringList {a, missing, shortOne, c}.join(u','), 2);
    ASSERT_TRUE(waitForDownload());
    ASSERT_EQ(player->currentItem(), a);
    report(2050);
    // The missing one fails and is passed over from the event loop; the
    // short one ends before its two seconds and plays although shorter
    // than the required length.
    ASSERT_TRUE(waitUntil([&] { return player->currentItem() == shortOne && player->isActive(); }));
    report(1000);
    ASSERT_TRUE(waitUntil([&] { return player->currentItem() == c && player->isActive(); }));

    // A list of which nothing plays is not walked round for ever.
    SignalLog log(player.get());
    player->clear();
    player->scanList(missing + u',' + tmp.path() + QStringLiteral("/gone.ogg"), 2);
    settle(300);
    EXPECT_EQ(log.downloadsWith("complete").size(), 2);
    EXPECT_FALSE(player->isActive());
}

TEST_F(Failures, PlayTimeAndStateSignalsTellTheTruthWhenNoReportComes)
{
    // Paused while the download goes on: the length known still grows.
    auto server = serve(playertest::toByteArray(playertest::muLawRecording(30)), true, 2000);
    SignalLog log(player.get());
    QSignalSpy playing(player.get(), &Player::playing), stopped(player.get(), &Player::stopped);
    bool paused = false;
    QObject::connect(player.get(), &Player::downloading, player.get(), [&] {
        if (!paused && player->isActive()) {
            paused = true;
            player->pause();
            log.playTime.clear();
        }
    });
    player->add(server->url(QStringLiteral("/call.ogg")));
    ASSERT_TRUE(waitUntil([&] { return !log.downloadsWith("complete").isEmpty(); }, 20000));
    ASSERT_GE(log.playTime.size(), 3);
    EXPECT_LT(log.playTime.first()[1].toString(), log.playTime.last()[1].toString());
    EXPECT_EQ(log.playTime.last()[1].toString(), "0:00:30.000");
    EXPECT_EQ(playing.size(), 1);

    // Stopped: back at the start, the length kept.
    player->play();
    EXPECT_EQ(playing.size(), 2);
    report(7000);
    player->stop();
    EXPECT_EQ(stopped.size(), 1);
    EXPECT_EQ(log.playTime.last()[0].toString(), "0:00:00.000");
    EXPECT_EQ(log.playTime.last()[1].toString(), "0:00:30.000");

    // The playing item removed: nothing shown of it.
    player->play();
    report(3000);
    player->remove(player->currentItem());
    EXPECT_EQ(stopped.size(), 2);
    EXPECT_EQ(player->currentItem(), "");
    EXPECT_EQ(log.playTime.last()[0].toString(), "0:00:00.000");
    EXPECT_EQ(log.playTime.last()[1].toString(), "0:00:00.000");
    dropPlayer();
}
