// The events the player sends its host beyond the transport's: playing and
// stopped as the state changes, nextEvent as the cursor plays through a
// status event, mouseOver and mouseOut as the pointer meets a marker.

#include "PlayerFixture.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QTest>

using playertest::muLaw;
using playertest::PlayerFixture;

namespace {

class HostEvents : public PlayerFixture {
protected:
    void SetUp() override
    {
        const Player* p = player.get();
        QObject::connect(p, &Player::playing, p, [this] { heard << "playing"; });
        QObject::connect(p, &Player::stopped, p, [this] { heard << "stopped"; });
        QObject::connect(p, &Player::paused, p, [this] { heard << "paused"; });
        QObject::connect(p, &Player::nextEvent, p,
                         [this](const QString& t, const QString& e) { heard << "nextEvent " + t + " " + e; });
        QObject::connect(p, &Player::mouseOver, p, [this](const QString& e) { heard << "mouseOver " + e; });
        QObject::connect(p, &Player::mouseOut, p, [this] { heard << "mouseOut"; });
    }
    void load()
    {
        rec::RecordingWriter writer;
        writer.add(muLaw(20));
        writer.add(rec::EventStreamEncoder::status(
            {{1.5, u"Ringing"}, {3.0, u"Connected"}, {3.0, u"Recording"}, {6.5, u"Hold"}, {12.0, u"Resume"}}));
        player->setMinPlayLength(2);
        player->add(write(QStringLiteral("call.ogg"), writer.bytes()));
        ASSERT_TRUE(waitForDownload());
    }
    QStringList take() { return std::exchange(heard, {}); }
    void moveTo(QPointF at)
    {
        QMouseEvent e(QEvent::MouseMove, at, player->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(player.get(), &e);
    }

    QStringList heard;
};

} // namespace

TEST_F(HostEvents, PlayingThroughStatusEventsSendsEachOnceInOrderAndAJumpSendsNone)
{
    load();
    ASSERT_TRUE(player->isActive());
    EXPECT_EQ(take(), QStringList {"playing"});

    report(1000);
    EXPECT_TRUE(take().isEmpty());
    // One tick across two events; the two texts at one time come as one.
    report(3200);
    EXPECT_EQ(take(), (QStringList {"nextEvent 0:01.500 Ringing", "nextEvent 0:03.000 Connected\nRecording"}));
    report(3250);
    EXPECT_TRUE(take().isEmpty());

    // A jump over "Hold" passes nothing; playing on from there does.
    player->seek(10);
    EXPECT_TRUE(take().filter("nextEvent").isEmpty());
    report(12100);
    EXPECT_EQ(take(), QStringList {"nextEvent 0:12.000 Resume"});
    // Back before an event, it is passed again when played through.
    player->seek(11);
    take();
    report(12500);
    EXPECT_EQ(take(), QStringList {"nextEvent 0:12.000 Resume"});

    player->pause();
    EXPECT_EQ(take(), QStringList {"paused"});
    player->play();
    EXPECT_EQ(take(), QStringList {"playing"});
    player->stop();
    EXPECT_EQ(take(), QStringList {"stopped"});
    player->stop();
    EXPECT_TRUE(take().isEmpty()) << "stopping a stopped player changes nothing";
}

TEST_F(HostEvents, ThePointerEnteringAndLeavingAMarkerSendsMouseOverAndMouseOut)
{
    player->resize(800, 300);
    player->show();
    load();
    player->pause();
    player->setFromDomain(0.0);
    player->setToDomain(10.0);
    player->grab(); // the transforms the mouse handling uses
    take();
    const double y = player->canvasRect().center().y();
    const double ringing = player->domainToWidgetX(1.5);
    const double hold = player->domainToWidgetX(6.5);

    moveTo({ringing + 30, y});
    EXPECT_TRUE(take().isEmpty()) << "between markers";
    moveTo({ringing + 2, y});
    moveTo({ringing - 1, y});
    EXPECT_EQ(take(), QStringList {"mouseOver Ringing"}) << "once while on it";
    // From one marker straight to the next: out, then over.
    moveTo({hold, y});
    EXPECT_EQ(take(), (QStringList {"mouseOut", "mouseOver Hold"}));
    moveTo({hold + 40, y});
    EXPECT_EQ(take(), QStringList {"mouseOut"});
    moveTo({hold, y});
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(player.get(), &leave);
    EXPECT_EQ(take(), (QStringList {"mouseOver Hold", "mouseOut"}));
}

namespace {

// Notes the rectangle of each paint of the widget it watches.
struct PaintSpy : QObject {
    QList<QRect> rects;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            rects.append(static_cast<QPaintEvent*>(e)->rect());
        return false;
    }
};

} // namespace

// While the window follows the cursor, a position report moves the cached
// layer and draws only the columns that came into view; once the whole
// call is in view, a report repaints only the strip the cursor crossed.
TEST_F(HostEvents, APlaybackTickDrawsOnlyWhatChanged)
{
    player->resize(800, 300);
    player->show();
    load();
    ASSERT_TRUE(player->isActive());
    // The sound device's own reports would race the test's.
    player->wavDevice()->pause();
    report(8000); // past the middle: the window follows
    player->grab();
    const int full = player->fullLayerPaints();
    const int partial = player->partialLayerPaints();
    for (int ms = 8050; ms <= 8250; ms += 50) {
        report(ms);
        player->grab();
    }
    EXPECT_EQ(player->fullLayerPaints(), full) << "the layer was not drawn anew";
    EXPECT_EQ(player->partialLayerPaints(), partial + 5);

    player->zoomOut();
    player->zoomOut(); // 40 s: the whole call
    report(5000);
    QCoreApplication::processEvents();
    PaintSpy spy;
    player->installEventFilter(&spy);
    report(5050);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !spy.rects.isEmpty(); }));
    EXPECT_LT(spy.rects.last().width(), 20) << "a strip, not the widget";
    player->removeEventFilter(&spy);
}

// A minimised player plays on without drawing, and is drawn whole when it
// shows again.
TEST_F(HostEvents, AMinimisedPlayerDrawsNothingWhilePlaying)
{
    player->resize(800, 300);
    player->show();
    load();
    ASSERT_TRUE(player->isActive());
    // The sound device's own reports would race the test's.
    player->wavDevice()->pause();
    player->showMinimized();
    QCoreApplication::processEvents();
    PaintSpy spy;
    player->installEventFilter(&spy);
    for (int ms = 8000; ms <= 9000; ms += 50)
        report(ms);
    EXPECT_EQ(player->position(), 9000);
    QTest::qWait(50);
    EXPECT_TRUE(spy.rects.isEmpty()) << spy.rects.size() << " paints";
    player->showNormal();
    report(9050);
    ASSERT_TRUE(QTest::qWaitFor([&] { return spy.rects.contains(player->rect()); })) << "not drawn whole";
    player->removeEventFilter(&spy);
}

// Scripts step through a call by its events as the window's keys do: to the
// next event after the position, back to the one before (more than half a
// second back, so that repeated steps go on back), and nowhere past either
// end.
TEST_F(HostEvents, GotoNextAndPreviousEventStepThroughTheEventsByTheirTimes)
{
    load();
    player->pause();
    player->seekMilliseconds(0);
    const struct {
        bool next;
        int expected;
    } steps[] = {
        {true, 1500}, {true, 3000}, {true, 6500}, {true, 12000}, {true, 12000},
        {false, 6500}, {false, 3000}, {false, 1500}, {false, 1500},
    };
    for (const auto& s : steps) {
        if (s.next)
            player->gotoNextEvent();
        else
            player->gotoPreviousEvent();
        EXPECT_EQ(player->position(), s.expected) << (s.next ? "next" : "previous");
    }
}
