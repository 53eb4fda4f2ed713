// The player's listening tools as a host and a mouse reach them.
#include "PlayerFixture.h"

#include <QTest>

#include <cmath>

using playertest::PlayerFixture;

namespace {

class Listening : public PlayerFixture {
protected:
    void load(double seconds)
    {
        player->add(writeMuLaw(QStringLiteral("rec.ogg"), seconds));
        ASSERT_TRUE(waitForDownload());
        ASSERT_TRUE(player->isActive());
    }
    // Paints once, so the mouse maps through the widget's transforms.
    void show()
    {
        player->resize(800, 200);
        player->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(player.get()));
        player->grab();
    }
    QPoint at(double seconds) const
    {
        const QRect c = player->canvasRect();
        const double x = (seconds - player->fromDomain()) / (player->toDomain() - player->fromDomain());
        return QPoint(c.left() + int(x * c.width()), c.center().y());
    }
};

TEST_F(Listening, SettingsStartAsRecordedAndStayInTheirRanges)
{
    EXPECT_EQ(player->playbackRate(), 1.0);
    EXPECT_EQ(player->volume(), 100);
    EXPECT_FALSE(player->skipSilence());
    EXPECT_FALSE(player->levelling());
    EXPECT_FALSE(player->bothEars());
    EXPECT_EQ(player->soloLeg(), -1);
    EXPECT_EQ(player->legVolume(0), 100);

    const struct {
        double rate;
        double want;
    } rates[] = {{5.0, 3.0}, {0.1, 0.5}, {1.7, 1.7}, {std::nan(""), 1.7}, {-1.0, 0.5}};
    for (const auto& r : rates) {
        player->setPlaybackRate(r.rate);
        EXPECT_EQ(player->playbackRate(), r.want) << r.rate;
    }
    player->setVolume(150);
    EXPECT_EQ(player->volume(), 100);
    player->setVolume(-3);
    EXPECT_EQ(player->property("volume").toInt(), 0);
    player->setLegVolume(1, 250);
    EXPECT_EQ(player->legVolume(1), 200);
    player->setLegVolume(2, 50); // no such leg
    player->setLegMuted(-1, true);
    EXPECT_EQ(player->legVolume(2), 0);
    EXPECT_FALSE(player->legMuted(-1));
    player->setSoloLeg(5);
    EXPECT_EQ(player->soloLeg(), -1);
}

// At twice the speed the device's reports are content time: 2 s of
// output is at 4 s of the call, where the cursor and the play time are.
TEST_F(Listening, PositionsAtSpeedAreContentTime)
{
    load(20);
    // Paused, the audio thread is gone: the test takes the device's part.
    player->pause();
    player->setPlaybackRate(2.0);
    player->seek(0);
    ASSERT_NE(delegate(), nullptr);
    const int ms = delegate()->positionMs(0);
    EXPECT_EQ(ms, 0);
    const char* data;
    unsigned bytes;
    for (int i = 0; i < 16; ++i) // 16 pieces of 1024 frames: 2.048 s of sound
        ASSERT_TRUE(delegate()->nextChunk(&data, &bytes, 0));
    EXPECT_NEAR(delegate()->positionMs(2048), 4096, 60);
}

TEST_F(Listening, DraggingSelectsAClickStillSeeksAndTheSelectionLoops)
{
    load(20);
    player->setControlFlags(Graph::ControlZoom | Graph::ControlHighlight);
    show();

    QTest::mousePress(player.get(), Qt::LeftButton, {}, at(2.0));
    QTest::mouseMove(player.get(), at(3.0));
    QTest::mouseMove(player.get(), at(4.0));
    QTest::mouseRelease(player.get(), Qt::LeftButton, {}, at(4.0));
    double from = 0, to = 0;
    player->selection(&from, &to);
    EXPECT_NEAR(from, 2.0, 0.05);
    EXPECT_NEAR(to, 4.0, 0.05);

    player->setLooping(true);
    EXPECT_TRUE(player->looping());
    // Looping starts at the selection, to the sample.
    EXPECT_EQ(delegate()->startOffsetMs(), int(std::lround(from * 1000)));

    // A click where nothing is dragged clears the selection and seeks.
    // In the middle of the view, wherever the loop's seek has moved it.
    player->grab();
    const double middle = (player->fromDomain() + player->toDomain()) / 2;
    QSignalSpy clicks(player.get(), &Graph::clicked);
    QTest::mouseClick(player.get(), Qt::LeftButton, {}, at(middle));
    ASSERT_EQ(clicks.size(), 1);
    EXPECT_NEAR(clicks[0][0].toDouble(), middle, 0.05);
    player->selection(&from, &to);
    EXPECT_EQ(from, to);
    EXPECT_FALSE(player->looping());
    EXPECT_NEAR(delegate()->startOffsetMs(), middle * 1000, 60); // to the millisecond
}

TEST_F(Listening, LoopingNeedsASelectionAndPlaySelectionStopsAtItsEnd)
{
    load(20);
    player->setLooping(true);
    EXPECT_FALSE(player->looping());

    player->setSelection(5.25, 6.5);
    player->playSelection();
    EXPECT_EQ(player->playMode(), "playFor");
    EXPECT_EQ(player->stopAt(), 6500);
    EXPECT_EQ(delegate()->startOffsetMs(), 5250);
    report(6600);
    EXPECT_EQ(player->state(), PlaybackState::Paused);
}

TEST_F(Listening, ReplayGoesThreeSecondsBackAndPlays)
{
    load(20);
    report(8400);
    player->pause();
    player->replay();
    EXPECT_EQ(player->state(), PlaybackState::Playing);
    EXPECT_EQ(delegate()->startOffsetMs(), 5400);
    report(1200);
    player->replay();
    EXPECT_EQ(delegate()->startOffsetMs(), 0);
}

} // namespace
