// The window's way through a call by its events: the event panel filled
// from the recording, the current event highlighted and in the status bar,
// a click and the N and P keys jumping, the filter, Ctrl+G and copying the
// position; against the real control library, offscreen.

#include "app/console/Locations.h"
#include "app/host/ControlHost.h"
#include "app/window/EventListPanel.h"
#include "app/window/EventNavigator.h"
#include "app/window/PlayerWindow.h"
#include "app/window/TimeJumpDialog.h"
#include "control/SonatrixIds.h"
#include "tests/app/QtPrinters.h"
#include "tests/app/TemporarySettings.h"
#include "tests/reader/TestServer.h"
#include "tests/reader/Wait.h"
#include "tools/EventStreamEncoder.h"
#include "tools/RecordingWriter.h"
#include "tools/SignalGenerator.h"
#include "tools/ULawStreamEncoder.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTemporaryDir>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <QSettings>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

// Starts each test with a playing window that has just been told to pause, on a 40 s tone with
// five events. Two of these, at 13.277 and 13.9 s, share a second, which the stepping and filter
// tests rely on.
class EventNavigatorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Comes before the host and the window are put to use, so that the settings are already in
        // place when they start.
        useTemporarySettings();
        ASSERT_TRUE(host.load(QStringLiteral(SONATRIX_LIBRARY_PATH))) << host.errorString().toStdString();
        ASSERT_TRUE(host.create(sonatrixClassId)) << host.errorString().toStdString();
        window = std::make_unique<PlayerWindow>(host);
        window->show();
        window->activateWindow();
        // Activation is a request that the window system answers later, and the window has to be
        // active to get its keys.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        rec::RecordingWriter writer;
        writer.add(rec::ULawStreamEncoder().encode(rec::SignalGenerator::sine(440, 40.0)));
        writer.add(rec::EventStreamEncoder::status(
            {{2.5, u"Ringing"}, {13.277, u"Hold"}, {13.9, u"Music on hold"}, {25.0, u"Resume"}, {31.0, u"Hangup"}}));
        path = dir.filePath(QStringLiteral("call.ogg"));
        writer.writeFile(path.toStdString());
        window->addRecordings({ path });
        // Playing and the filled event panel are awaited together, as one may come before the
        // other; a test that started earlier could find an empty list.
        ASSERT_TRUE(waitUntil([&] { return window->isPlaying() && panel()->events().size() == 5; }));
        host.call(QStringLiteral("pause"));
    }
    void TearDown() override
    {
        // The window works on the host by reference, so it goes while the control is still there.
        window.reset();
        host.releaseControl();
    }

    EventNavigator* nav() const { return window->eventNavigator(); }
    EventListPanel* panel() const { return nav()->panel(); }
    // In milliseconds, whereas the control's seek takes seconds: 25 s reads as 25000. A failed
    // read gives an empty value and so counts as 0.
    int position() { return host.get(QStringLiteral("position")).value.toInt(); }
    void key(QKeyCombination k) { QTest::keyClick(window.get(), k.key(), k.keyboardModifiers()); }

    QTemporaryDir dir;
    QString path;
    ControlHost host;
    // Declared after the host and so destroyed before it, also when SetUp fails half way.
    std::unique_ptr<PlayerWindow> window;
};

} // namespace

TEST_F(EventNavigatorTest, ThePanelListsTheEventsAndAClickOnARowJumpsThere)
{
    auto* list = panel()->findChild<QTreeWidget*>(QStringLiteral("events"));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->topLevelItemCount(), 5);
    EXPECT_EQ(list->topLevelItem(1)->text(0), "0:13.277");
    EXPECT_EQ(list->topLevelItem(1)->text(1), "Hold");

    // Scrolled into view as a reviewer would, the side column being shared
    // by several panels.
    list->scrollToItem(list->topLevelItem(3));
    // The rectangle is in the viewport's coordinates, so the click has to be sent to the viewport
    // and not to the tree itself.
    const QRect row = list->visualItemRect(list->topLevelItem(3));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
    // A click lands on the event's own time, 25.0 s, without the one-second lead-in that the keys
    // use.
    ASSERT_TRUE(waitUntil([&] { return position() == 25000; }));
    // The control's report of the position comes queued.
    EXPECT_TRUE(waitUntil([&] { return panel()->currentIndex() == 3; })) << "the event reached is highlighted";
    EXPECT_TRUE(list->topLevelItem(3)->font(0).bold());

    // The filter keeps the rows that hold the text, in any case.
    panel()->setFilterText(QStringLiteral("HOLD"));
    // "Hold" and "Music on hold" are the two that match.
    EXPECT_EQ(panel()->visibleCount(), 2);
    panel()->setFilterText(QString());
    EXPECT_EQ(panel()->visibleCount(), 5);
}

TEST_F(EventNavigatorTest, NAndPStepThroughTheEventsFromThePosition)
{
    // Gives the steps a fixed start ahead of the first event, however far playback got before the
    // pause.
    host.call(QStringLiteral("seek"), { 0 });
    // To the millisecond a second before the event (its lead-in); two
    // events in one second are two steps.
    const struct {
        QKeyCombination key;
        int position;
    } steps[] = {
        { Qt::Key_N, 1500 }, { Qt::Key_N, 12277 }, { Qt::Key_N, 12900 }, { Qt::CTRL | Qt::Key_Right, 24000 },
        { Qt::Key_P, 12900 }, { Qt::CTRL | Qt::Key_Left, 12277 }, { Qt::Key_P, 1500 },
    };
    int i = 0;
    for (const auto& s : steps) {
        SCOPED_TRACE(i++);
        key(s.key);
        // A step starts from the position, so the next key may be sent only after this one's jump
        // has arrived.
        ASSERT_TRUE(waitUntil([&] { return position() == s.position; })) << position();
    }
    // The position is 1500, still ahead of the event at 2500, but the event stepped to is already
    // the current one.
    EXPECT_TRUE(waitUntil([&] { return panel()->currentIndex() == 0; }));
}

TEST_F(EventNavigatorTest, TheCurrentEventShowsInTheStatusBarWhilePlaying)
{
    // 14 s lies after the event at 13.9 s and before the one at 25 s, so playback stays within one
    // event for the whole check.
    host.call(QStringLiteral("seek"), { 14 });
    host.call(QStringLiteral("play"));
    ASSERT_TRUE(waitUntil([&] { return window->isPlaying(); }));
    // The position reaches the window through queued events, so the label may fill some time after
    // playing begins.
    EXPECT_TRUE(waitUntil([&] { return !nav()->statusLabel()->text().isEmpty(); }));
    EXPECT_EQ(nav()->statusLabel()->text(), "Music on hold @ 0:13.900");
    host.call(QStringLiteral("pause"));
    ASSERT_TRUE(waitUntil([&] { return !window->isPlaying(); }));
    // Read without a further wait: the label must be empty by the time the window stops counting
    // as playing.
    EXPECT_EQ(nav()->statusLabel()->text(), "");
}

TEST_F(EventNavigatorTest, CtrlGJumpsToATypedTimeAndThePositionCopiesAsText)
{
    host.call(QStringLiteral("seek"), { 20 });
    // The rows build on one another. From 31.5 s, "-10" goes back to 21.5 s; "5" is an absolute
    // time; "+1:00" would lead from 5 s to 65 s and stops at the recording's end, 40 s.
    const struct {
        const char* typed;
        int position;
    } cases[] = { { "0:00:31.5", 31500 }, { "-10", 21500 }, { "5", 5000 }, { "+1:00", 40000 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // The dialog gone, the window is made active again for its keys.
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        // Queued before the key is sent, because a modal dialog opened by the key may hold
        // keyClick until it is closed; the timer then fires in the dialog's own loop.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<TimeJumpDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            // 75 is no valid number of seconds, so the first accept must leave the dialog open
            // with its message.
            dialog->input()->setText(QStringLiteral("12:75"));
            EXPECT_FALSE(dialog->problem().isEmpty()) << "says what is wrong";
            dialog->accept();
            EXPECT_TRUE(dialog->isVisible()) << "stays open on a wrong time";
            dialog->input()->setText(QString::fromUtf8(c.typed));
            dialog->accept();
        });
        key(Qt::CTRL | Qt::Key_G);
        ASSERT_TRUE(waitUntil([&] { return position() == c.position; })) << position();
    }
    QApplication::clipboard()->clear();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    key(Qt::CTRL | Qt::SHIFT | Qt::Key_C);
    // The navigator learns its position, in seconds, later than the control. The copy that is
    // checked is therefore the second one, made after 40.0 has arrived.
    EXPECT_TRUE(waitUntil([&] { return nav()->position() == 40.0; }));
    key(Qt::CTRL | Qt::SHIFT | Qt::Key_C);
    // The copied text has the hour even when it is zero, unlike the times in the event list.
    EXPECT_EQ(QApplication::clipboard()->text(), "0:00:40.000");
}

// At its smallest the window still gives the waveform most of its width;
// with SONATRIX_SCREENSHOT_DIR set, the window is also saved there at the
// whole call, one minute and 100 ms, in a light and a dark palette (of the
// recording SONATRIX_SCREENSHOT_CALL names, if set).
TEST_F(EventNavigatorTest, TheWaveformKeepsMostOfTheWidthOfTheSmallestWindow)
{
    // The window opens within its screen, whatever the screen's scale.
    const QSize room = window->screen()->availableGeometry().size();
    EXPECT_LE(window->width(), room.width());
    EXPECT_LE(window->height(), room.height());
    if (const QString shots = qEnvironmentVariable("SONATRIX_SCREENSHOT_DIR"); !shots.isEmpty())
        window->grab().save(shots + QStringLiteral("/window-opened.png"));
    window->resize(window->minimumSizeHint());
    // Gives the layout time to settle before widths are measured.
    QTest::qWait(50);
    QWidget* plot = host.widget();
    ASSERT_NE(plot, nullptr);
    EXPECT_GE(plot->width(), 0.6 * window->width()) << plot->width() << " of " << window->width();
    // Panels hidden, the waveform takes all of it.
    window->action(QStringLiteral("showPlaylist"))->setChecked(false);
    window->action(QStringLiteral("showEvents"))->setChecked(false);
    window->action(QStringLiteral("showMeasures"))->setChecked(false);
    window->action(QStringLiteral("showWords"))->setChecked(false);
    window->action(QStringLiteral("showNotes"))->setChecked(false);
    QTest::qWait(50);
    EXPECT_GE(plot->width(), 0.9 * window->width());
    // The panels come back so that the pictures below show the complete window.
    window->action(QStringLiteral("showPlaylist"))->setChecked(true);
    window->action(QStringLiteral("showEvents"))->setChecked(true);
    window->action(QStringLiteral("showMeasures"))->setChecked(true);
    window->action(QStringLiteral("showWords"))->setChecked(true);
    window->action(QStringLiteral("showNotes"))->setChecked(true);

    // Without the variable the test ends here; what follows saves pictures and changes the
    // palette.
    const QString shots = qEnvironmentVariable("SONATRIX_SCREENSHOT_DIR");
    if (shots.isEmpty())
        return;
    if (const QString call = qEnvironmentVariable("SONATRIX_SCREENSHOT_CALL"); !call.isEmpty()) {
        window->addRecordings({ call }, true);
        const QString url = Locations::recordingUrl(call);
        // Waits for this recording's URL as well as for playing, with a minute's limit for long
        // calls. The recording needs at least one event, or the next wait fails.
        ASSERT_TRUE(waitUntil([&] { return window->isPlaying() && window->currentUrl() == url; }, 60000));
        ASSERT_TRUE(waitUntil([&] { return !panel()->events().isEmpty(); }, 60000));
        host.call(QStringLiteral("pause"));
    }
    window->resize(1000, 520);
    const double length = host.get(QStringLiteral("maxDomain")).value.toDouble();
    host.call(QStringLiteral("seek"), { int(length / 2) });
    // The palette belongs to the whole application, so it is kept here and put back at the end,
    // before other tests draw with it.
    const QPalette light = QApplication::palette();
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2b));
    dark.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
    dark.setColor(QPalette::WindowText, QColor(0xe0, 0xe0, 0xe0));
    dark.setColor(QPalette::Text, QColor(0xe0, 0xe0, 0xe0));
    dark.setColor(QPalette::Button, QColor(0x35, 0x35, 0x35));
    dark.setColor(QPalette::ButtonText, QColor(0xe0, 0xe0, 0xe0));
    for (const auto& [name, palette] : { std::pair {"light", light}, std::pair {"dark", dark} }) {
        QApplication::setPalette(palette);
        for (const auto& [zoom, width] : { std::pair {"whole", length}, std::pair {"minute", 60.0}, std::pair {"100ms", 0.1} }) {
            // Centres the span on the middle of the call but not before its start. For 40 s,
            // "100ms" runs from 19.95 to 20.05, while "minute" would start at -10 and is moved to
            // 0.
            const double from = std::max(0.0, length / 2 - width / 2);
            host.put(QStringLiteral("fromDomain"), from);
            host.put(QStringLiteral("toDomain"), from + width);
            host.widget()->update();
            QTest::qWait(100);
            window->grab().save(QStringLiteral("%1/window-%2-%3.png").arg(shots, QLatin1String(name), QLatin1String(zoom)));
        }
    }
    QApplication::setPalette(light);
}

// The panel takes the player's own list of the recording's events: a
// recording from a server is transferred once, not a second time for the
// panel.
TEST_F(EventNavigatorTest, ARemoteRecordingIsFetchedOnceForThePanelToo)
{
    rec::RecordingWriter writer;
    writer.add(rec::ULawStreamEncoder().encode(rec::SignalGenerator::sine(440, 20.0)));
    writer.add(rec::EventStreamEncoder::status({{1.0, u"Connected"}, {19.0, u"Hangup"}}));
    const std::vector<uint8_t> bytes = writer.bytes();
    // The constructor copies the bytes, and the server's handler refers to this copy, which is
    // declared first and so outlives the server.
    const QByteArray body(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
    TestServer server([&](QTcpSocket* socket, const QByteArray&) {
        socket->write(TestServer::response(200, "OK", body));
        socket->disconnectFromHost();
    });
    window->addRecordings({ server.url(QStringLiteral("/remote.ogg")) });
    host.call(QStringLiteral("gotoItem"), { server.url(QStringLiteral("/remote.ogg")) });
    // The fixture's recording has five events and this one two, so the old list cannot satisfy the
    // wait.
    ASSERT_TRUE(waitUntil([&] { return panel()->events().size() == 2; })) << panel()->events().size();
    EXPECT_EQ(panel()->events().at(1).text, "Hangup");
    // Leaves time for a second transfer to show itself; counted at once, the connections could be
    // one merely because the other had not begun.
    settle(200);
    EXPECT_EQ(server.connections, 1);
}
