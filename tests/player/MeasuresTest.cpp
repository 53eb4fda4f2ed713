// The measures of the current call as the player offers them to hosts:
// the measures property and the measured event once the call has arrived
// whole, the steps through its silences and overtalk, and the spans lane.

#include "PlayerFixture.h"

#include "recording/CallMeasures.h"
#include "tests/recording/CallScript.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using playertest::PlayerFixture;

namespace {

// 40 s, two legs. Silences 10..17 and 26..33; overtalk 5..6 and 21..22
// (the second leg cut in) and 36..37 (the first did).
calltest::Script script()
{
    calltest::Script s;
    s.seconds = 40;
    s.legs[0] = { { 0.5, 6 }, { 17, 22 }, { 36, 39.5 } };
    s.legs[1] = { { 5, 10 }, { 21, 26 }, { 33, 37 } };
    return s;
}

class Measures : public PlayerFixture {
protected:
    // Loads the scripted call, paused at 0, and waits for its measures.
    void load(const QString& name = QStringLiteral("call.ogg"))
    {
        QSignalSpy measured(player.get(), &Player::measured);
        player->setMinPlayLength(1);
        player->add(write(name, calltest::writeCall(script())));
        ASSERT_TRUE(waitForDownload());
        player->pause();
        player->seekMilliseconds(0);
        ASSERT_TRUE(measured.count() > 0 || measured.wait(10000));
        EXPECT_EQ(measured.count(), 1);
    }
    QJsonObject json() const { return QJsonDocument::fromJson(player->measures().toUtf8()).object(); }
};

} // namespace

TEST_F(Measures, TheMeasuresOfTheCallArriveOnceItIsWholeAsJson)
{
    EXPECT_TRUE(player->measures().isEmpty());
    load();
    const QJsonObject m = json();
    EXPECT_EQ(m.value("silence").toObject().value("count").toInt(), 2);
    EXPECT_EQ(m.value("overtalk").toObject().value("count").toInt(), 3);
    EXPECT_NEAR(m.value("duration").toDouble(), 40, 0.01);
    const QJsonArray legs = m.value("legs").toArray();
    ASSERT_EQ(legs.size(), 2);
    EXPECT_EQ(legs[0].toObject().value("interruptions").toInt(), 1);
    EXPECT_EQ(legs[1].toObject().value("interruptions").toInt(), 2);
    // Nothing measures it again, nothing tells it again.
    QSignalSpy again(player.get(), &Player::measured);
    player->downloadComplete();
    QTest::qWait(200);
    EXPECT_EQ(again.count(), 0);
}

// From 0: the steps go from span start to span start, stay put past either
// end, and a step back skips the span just reached (half a second rule).
TEST_F(Measures, TheStepsGoThroughTheSilencesAndTheOvertalkByTheirStarts)
{
    load();
    const struct {
        void (Player::*step)();
        const char* what;
        int expectedMs;
    } steps[] = {
        { &Player::gotoNextSilence, "next silence", 10000 },
        { &Player::gotoNextSilence, "next silence", 26000 },
        { &Player::gotoNextSilence, "none after the last", 26000 },
        { &Player::gotoPreviousSilence, "previous silence", 10000 },
        { &Player::gotoPreviousSilence, "none before the first", 10000 },
        { &Player::gotoNextOvertalk, "next overtalk", 21000 },
        { &Player::gotoNextOvertalk, "next overtalk", 36000 },
        { &Player::gotoNextOvertalk, "none after the last", 36000 },
        { &Player::gotoPreviousOvertalk, "previous overtalk", 21000 },
        { &Player::gotoPreviousOvertalk, "previous overtalk", 5000 },
        { &Player::gotoPreviousOvertalk, "none before the first", 5000 },
    };
    for (const auto& s : steps) {
        (player.get()->*s.step)();
        // Where the script puts it, within the pass's 20 ms.
        EXPECT_NEAR(player->position(), s.expectedMs, 20) << s.what;
    }
}

TEST_F(Measures, AnotherItemHasNoMeasuresUntilItsOwnArriveAndStepsDoNothingMeanwhile)
{
    load();
    player->add(write(QStringLiteral("short.ogg"), playertest::muLawRecording(3)));
    QSignalSpy measured(player.get(), &Player::measured);
    player->gotoNext();
    EXPECT_TRUE(player->measures().isEmpty()) << "the first call's measures stay with it";
    const int before = player->position();
    player->gotoNextSilence();
    player->gotoNextOvertalk();
    EXPECT_EQ(player->position(), before);
    ASSERT_TRUE(waitForDownload());
    ASSERT_TRUE(measured.count() > 0 || measured.wait(10000));
    EXPECT_NEAR(json().value("duration").toDouble(), 3, 0.01);
}

TEST_F(Measures, APlayerGoneWhileItsCallIsMeasuredGoesCleanly)
{
    player->add(write(QStringLiteral("call.ogg"), calltest::writeCall(script())));
    ASSERT_TRUE(waitForDownload());
    // The pass is running or its result is posted: neither outlives it.
    dropPlayer();
    QCoreApplication::processEvents();
}

TEST_F(Measures, TheLaneShowsTheSpansAboveTheWaveformAndGoesWithIt)
{
    load();
    const double top = player->toRange();
    EXPECT_EQ(player->findPlot("spans"), nullptr) << "off by default";
    player->setSpansLane(true);
    Plot* lane = player->findPlot("spans");
    ASSERT_NE(lane, nullptr);
    EXPECT_TRUE(lane->isVisible());
    EXPECT_GT(player->toRange(), top);
    player->setSpansLane(false);
    EXPECT_FALSE(lane->isVisible());
    EXPECT_EQ(player->toRange(), top);

    // On for the next call: it appears once that call is measured, and the
    // range does not grow twice.
    player->setSpansLane(true);
    const double withLane = player->toRange();
    QSignalSpy measured(player.get(), &Player::measured);
    player->add(write(QStringLiteral("second.ogg"), calltest::writeCall(script())));
    player->gotoNext();
    EXPECT_EQ(player->findPlot("spans"), nullptr);
    EXPECT_EQ(player->toRange(), top);
    ASSERT_TRUE(waitForDownload());
    ASSERT_TRUE(measured.count() > 0 || measured.wait(10000));
    ASSERT_NE(player->findPlot("spans"), nullptr);
    EXPECT_EQ(player->toRange(), withLane);
}
