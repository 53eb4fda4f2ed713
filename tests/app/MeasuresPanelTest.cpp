// The measures panel of the player window over the real control library:
// the current call's measures in a few lines once the control tells them,
// its keys stepping through the silences and the overtalk, the View menu's
// lane of spans.

#include "app/host/ControlHost.h"
#include "app/console/Locations.h"
#include "app/window/MeasuresPanel.h"
#include "app/window/PlayerWindow.h"
#include "control/SonatrixIds.h"
#include "tests/app/TemporarySettings.h"
#include "tests/reader/Wait.h"
#include "tests/recording/CallScript.h"

#include <QAction>
#include <QFile>
#include <QJsonDocument>
#include <QLabel>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Drives a real PlayerWindow over a ControlHost and checks the panel's text, the control's
// position and its toRange after a recording is added, keys are clicked and the lane action is
// triggered. The fixture loads the library, creates the control and only then builds the window on
// that host, which both share. Text is read from the window's label, while position and range are
// asked of the control itself. A separate plain test feeds JSON straight to
// MeasuresPanel::describe, with no window or host.
class MeasuresPanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        useTemporarySettings();
        // A fatal failure here skips the test body, but TearDown still runs, possibly with window
        // still null; resetting a null unique_ptr does nothing.
        ASSERT_TRUE(host.load(QStringLiteral(SONATRIX_LIBRARY_PATH))) << host.errorString().toStdString();
        ASSERT_TRUE(host.create(sonatrixClassId)) << host.errorString().toStdString();
        window = std::make_unique<PlayerWindow>(host);
        window->show();
        window->activateWindow();
        // Qt delivers shortcuts only in the active window, so the key clicks need this wait.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    void TearDown() override
    {
        // The window was built on a reference to the host, so it goes before the control is
        // released.
        window.reset();
        host.releaseControl();
    }
    int position() { return host.get(QStringLiteral("position")).value.toInt(); }
    QString shown() { return window->findChild<QLabel*>(QStringLiteral("measuresText"))->text(); }

    // Members are destroyed in reverse order, so the directory with the recording outlasts the
    // window and the host.
    QTemporaryDir dir;
    ControlHost host;
    std::unique_ptr<PlayerWindow> window;
};

} // namespace

TEST_F(MeasuresPanelTest, ShowsTheCallsMeasuresAndItsKeysStepThroughTheSpans)
{
    EXPECT_EQ(shown(), "Not measured yet");
    // Silences 10..17 and 26..33; overtalk 5..6 and 21..22 (the second leg
    // cut in) and 36..37 (the first did); 15 s of hold.
    calltest::Script script;
    script.seconds = 40;
    // Speech of both legs together covers 0.5..10, 17..26 and 33..39.5. The half seconds before
    // the first word and after the last are not in the expected total: 7 + 7 = 14.0 s.
    script.legs[0] = { { 0.5, 6 }, { 17, 22 }, { 36, 39.5 } };
    script.legs[1] = { { 5, 10 }, { 21, 26 }, { 33, 37 } };
    script.events = { { 10, u"Hold" }, { 25, u"Resume" } };
    const std::vector<uint8_t> bytes = calltest::writeCall(script);
    const QString path = dir.filePath(QStringLiteral("call.ogg"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
    f.close();

    window->addRecordings({ path });
    // The measures arrive some time after the recording is added, so the label is polled until its
    // text changes.
    ASSERT_TRUE(waitUntil([&] { return shown().startsWith("Talk:"); })) << shown().toStdString();
    const QStringList lines = shown().split(u'\n');
    // Fatal, because the checks below index the lines.
    ASSERT_EQ(lines.size(), 5) << shown().toStdString();
    EXPECT_TRUE(lines[0].startsWith("Talk: Leg 1 ")) << lines[0].toStdString();
    EXPECT_EQ(lines[1], "Silences: 2, 14.0 s in all, longest 7.0 s");
    EXPECT_TRUE(lines[2].startsWith("Overtalk: 3, 3.0 s in all")) << lines[2].toStdString();
    EXPECT_EQ(lines[3], "Interruptions: Leg 1 1, Leg 2 2");
    EXPECT_EQ(lines[4], "Hold: 15.0 s in 1");

    ASSERT_TRUE(host.call(QStringLiteral("pause")).ok());
    ASSERT_TRUE(waitUntil([&] { return window->isPlaying() == false; }));
    // Playback is stopped first so the position cannot drift, and the steps count from a known 0.
    ASSERT_TRUE(host.call(QStringLiteral("seek"), { 0 }).ok());
    const struct {
        QKeyCombination key;
        int expectedMs;
    } steps[] = {
        { Qt::ALT | Qt::Key_Right, 10000 },
        { Qt::ALT | Qt::Key_Right, 26000 },
        { Qt::ALT | Qt::Key_Left, 10000 },
        { Qt::CTRL | Qt::ALT | Qt::Key_Right, 21000 },
        { Qt::CTRL | Qt::ALT | Qt::Key_Left, 5000 },
    };
    // Each step starts where the last one ended, so the order of the table matters: from the
    // silence at 10 s, the next overtalk is at 21 s and the one before that at 5 s.
    for (const auto& s : steps) {
        QTest::keyClick(window.get(), s.key.key(), s.key.keyboardModifiers());
        EXPECT_NEAR(position(), s.expectedMs, 20) << QKeySequence(s.key).toString().toStdString();
    }

    const double top = host.get(QStringLiteral("toRange")).value.toDouble();
    QAction* lane = window->action(QStringLiteral("showSpans"));
    ASSERT_NE(lane, nullptr);
    lane->trigger();
    EXPECT_GT(host.get(QStringLiteral("toRange")).value.toDouble(), top);
    // With SONATRIX_SCREENSHOTS set to a directory, the window as it looks.
    if (const QString to = qEnvironmentVariable("SONATRIX_SCREENSHOTS"); !to.isEmpty()) {
        window->action(QStringLiteral("fit"))->trigger();
        settle(100);
        window->grab().save(to + QStringLiteral("/measures.png"));
    }
    lane->trigger();
    // Hiding the lane must restore the very same range, hence the exact comparison.
    EXPECT_EQ(host.get(QStringLiteral("toRange")).value.toDouble(), top);
}

TEST(MeasuresPanelText, SaysWhatTheCallHasAndNoneForWhatItLacks)
{
    const struct {
        const char* what;
        const char* json;
        QStringList expected;
    } cases[] = {
        { "one leg, no silence, overtalk or hold",
          R"({"legs":[{"talkShare":0.5}],"silence":{"count":0},"overtalk":{"count":0},"hold":{"count":0,"unmatched":[]}})",
          { "Talk: Leg 1 50 %", "Silences: none", "Overtalk: none", "Hold: none" } },
        { "a hold left open is said, not counted",
          R"({"legs":[{"talkShare":0.25},{"talkShare":0.125}],"silence":{"count":1,"total":6,"longest":6},)"
          R"("overtalk":{"count":0},"hold":{"count":0,"unmatched":[{"time":3,"text":"Hold"}]}})",
          { "Talk: Leg 1 25 %, Leg 2 13 %", "Silences: 1, 6.0 s in all, longest 6.0 s", "Overtalk: none",
            "Hold: none (1 unmatched)" } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(MeasuresPanel::describe(QJsonDocument::fromJson(c.json).object()), c.expected) << c.what;
    // An empty object gives the same text the panel shows before a call is loaded.
    EXPECT_EQ(MeasuresPanel::describe({}), QStringList { "Not measured yet" });
}
