// The player window over the real control library, offscreen: its keys,
// buttons and playlist reach the control through its dispatch interface,
// and the control's events come back into the window.

#include "app/ControlHost.h"
#include "app/Locations.h"
#include "app/PlayerWindow.h"
#include "control/SonatrixIds.h"
#include "tests/app/QtPrinters.h"
#include "tests/reader/TestServer.h"
#include "tests/reader/Wait.h"
#include "tools/RecordingWriter.h"
#include "tools/SignalGenerator.h"
#include "tools/ULawStreamEncoder.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QStandardPaths>
#include <QStatusBar>
#include <QListWidget>
#include <QMimeData>
#include <QProgressBar>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

class PlayerWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The window remembers positions in the settings: not the user's.
        QStandardPaths::setTestModeEnabled(true);
        ASSERT_TRUE(host.load(QStringLiteral(SONATRIX_LIBRARY_PATH))) << host.errorString().toStdString();
        ASSERT_TRUE(host.create(sonatrixClassId)) << host.errorString().toStdString();
        window = std::make_unique<PlayerWindow>(host);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        for (const char* name : { "first.ogg", "second.ogg" }) {
            // Longer than the ten seconds the control waits for.
            rec::RecordingWriter writer;
            writer.add(rec::ULawStreamEncoder().encode(rec::SignalGenerator::sine(440, 14.0)));
            const QString path = dir.filePath(QLatin1String(name));
            writer.writeFile(path.toStdString());
            files.append(path);
            urls.append(Locations::recordingUrl(path));
        }
    }

    void TearDown() override
    {
        window.reset();
        host.releaseControl();
    }

    int position() { return host.get(QStringLiteral("position")).value.toInt(); }
    double viewWidth()
    {
        return host.get(QStringLiteral("toDomain")).value.toDouble() - host.get(QStringLiteral("fromDomain")).value.toDouble();
    }
    void key(Qt::Key k) { QTest::keyClick(window.get(), k); }
    double rate() { return host.get(QStringLiteral("playbackRate")).value.toDouble(); }
    template <class T>
    T* child(const char* name) { return window->findChild<T*>(QLatin1String(name)); }
    // With SONATRIX_SCREENSHOTS set to a directory, the window as it looks.
    void shoot(const char* name)
    {
        const QString dir = qEnvironmentVariable("SONATRIX_SCREENSHOTS");
        if (!dir.isEmpty())
            window->grab().save(dir + u'/' + QLatin1String(name) + QStringLiteral(".png"));
    }

    QTemporaryDir dir;
    QStringList files;
    QStringList urls;
    ControlHost host;
    std::unique_ptr<PlayerWindow> window;
};

TEST_F(PlayerWindowTest, KeysDriveTheControlAndItsEventsComeBack)
{
    // The control's "init" has arrived by now and leaves the key hint.
    settle(50);
    EXPECT_TRUE(window->statusBar()->currentMessage().startsWith("Space plays")) << window->statusBar()->currentMessage().toStdString();
    window->addRecordings(files);
    EXPECT_EQ(window->playlistUrls(), urls);
    ASSERT_TRUE(waitUntil([&] { return window->isPlaying(); }));
    EXPECT_EQ(window->currentUrl(), urls[0]);
    EXPECT_TRUE(window->windowTitle().startsWith("first.ogg"));
    const QRegularExpression playTime(QStringLiteral("^0:00:\\d\\d\\.\\d{3} / 0:00:14\\.000$"));
    ASSERT_TRUE(waitUntil([&] { return playTime.match(window->timeText()).hasMatch() && position() > 0; }))
        << window->timeText().toStdString() << " at " << position();
    EXPECT_TRUE(window->downloadProgress()->isHidden());

    key(Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return !window->isPlaying(); }));
    // Paused, each bump lands on a whole second at once.
    key(Qt::Key_Right);
    EXPECT_EQ(position(), 10000);
    key(Qt::Key_Left);
    EXPECT_EQ(position(), 5000);
    // The control's events come from the event loop.
    EXPECT_TRUE(waitUntil([&] { return window->timeText() == "0:00:05.000 / 0:00:14.000"; })) << window->timeText().toStdString();

    key(Qt::Key_Plus);
    EXPECT_DOUBLE_EQ(viewWidth(), 5.0);
    key(Qt::Key_Minus);
    EXPECT_DOUBLE_EQ(viewWidth(), 10.0);

    key(Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return window->isPlaying() && position() > 5000; }));
    key(Qt::Key_S);
    ASSERT_TRUE(waitUntil([&] { return !window->isPlaying(); }));
    EXPECT_EQ(position(), 0);

    key(Qt::Key_PageDown);
    ASSERT_TRUE(waitUntil([&] { return window->isPlaying() && window->currentUrl() == urls[1]; }));
    EXPECT_EQ(host.get(QStringLiteral("currentItem")).value.toString(), urls[1]);
    key(Qt::Key_PageUp);
    ASSERT_TRUE(waitUntil([&] { return window->currentUrl() == urls[0]; }));
}

TEST_F(PlayerWindowTest, PlaylistPanelAddsRemovesPlaysAndTakesDrops)
{
    window->addRecordings({ files[0], files[0] });
    EXPECT_EQ(window->playlistUrls(), QStringList { urls[0] });

    // A dropped file joins the list and plays.
    QMimeData mime;
    mime.setUrls({ QUrl::fromLocalFile(files[1]) });
    QDragEnterEvent enter(QPoint(300, 200), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(300, 200), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &drop);
    EXPECT_EQ(window->playlistUrls(), urls);
    ASSERT_TRUE(waitUntil([&] { return window->isPlaying() && window->currentUrl() == urls[1]; }));

    auto* list = window->findChild<QListWidget*>(QStringLiteral("playlist"));
    ASSERT_NE(list, nullptr);
    emit list->itemActivated(list->item(0));
    ASSERT_TRUE(waitUntil([&] { return window->isPlaying() && window->currentUrl() == urls[0]; }));

    list->clearSelection();
    list->item(1)->setSelected(true);
    window->action(QStringLiteral("remove"))->trigger();
    EXPECT_EQ(window->playlistUrls(), QStringList { urls[0] });
    // The control's list lost it too: moving on comes back to the first.
    key(Qt::Key_PageDown);
    settle(200);
    EXPECT_EQ(host.get(QStringLiteral("currentItem")).value.toString(), urls[0]);
}

TEST_F(PlayerWindowTest, DownloadProgressAndTheLastStatusTextShowInTheStatusBar)
{
    QFile file(files[0]);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray recording = file.readAll();
    TestServer server([&](QTcpSocket* socket, const QByteArray&) {
        TestServer::drip(socket, TestServer::response(200, "OK", recording), 4096);
    });
    QList<int> shown;
    QStringList texts;
    QObject::connect(window->downloadProgress(), &QProgressBar::valueChanged, [&](int v) { shown.append(v); });
    window->addRecordings({ server.url("/call.ogg") });
    ASSERT_TRUE(waitUntil([&] {
        texts.append(window->downloadProgress()->text());
        return window->isPlaying();
    }));
    ASSERT_TRUE(waitUntil([&] { return window->downloadProgress()->isHidden(); }));
    // Waiting for the ten seconds, the bar said how far it had come.
    EXPECT_TRUE(texts.contains(QRegularExpression(QStringLiteral("^Downloading \\d+%, buffering \\d+%$"))))
        << texts.join(u'|').toStdString();
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
    EXPECT_EQ(shown.last(), 100);
    EXPECT_GT(shown.size(), 3);

    // Nothing listens there: the reader's error text is the last word.
    window->addRecordings({ QStringLiteral("http://127.0.0.1:1/call.ogg") }, true);
    ASSERT_TRUE(waitUntil([&] { return window->statusText().contains("refused", Qt::CaseInsensitive); }))
        << window->statusText().toStdString();
    EXPECT_FALSE(window->isPlaying());
}

// A URL of a scheme nobody fetches is listed as it was given, and the
// status bar says why nothing plays.
TEST_F(PlayerWindowTest, AnUnsupportedSchemeIsListedAsGivenAndSaysSo)
{
    const QString url = QStringLiteral("htp://recorder.example/calls/0413.ogg");
    window->addRecordings({ url }, true);
    ASSERT_TRUE(waitUntil([&] { return window->statusText() == "unsupported URL scheme"; }))
        << window->statusText().toStdString();
    EXPECT_TRUE(window->playlistUrls().contains(url));
    EXPECT_FALSE(window->isPlaying());
}

} // namespace

TEST_F(PlayerWindowTest, ListeningKeysMenuAndVolumesReachTheControl)
{
    window->addRecordings(files);
    ASSERT_TRUE(waitUntil([&] { return window->isPlaying(); }));
    QLabel* speed = child<QLabel>("speed");
    ASSERT_NE(speed, nullptr);
    EXPECT_EQ(speed->text(), "Speed 1.0×");

    const struct {
        Qt::Key key;
        int times;
        double rate;
        const char* label;
    } steps[] = {
        {Qt::Key_BracketRight, 2, 1.2, "Speed 1.2×"},
        {Qt::Key_Equal, 1, 1.0, "Speed 1.0×"},
        {Qt::Key_BracketRight, 25, 3.0, "Speed 3.0×"},
        {Qt::Key_BracketLeft, 30, 0.5, "Speed 0.5×"},
        {Qt::Key_Equal, 1, 1.0, "Speed 1.0×"},
    };
    for (const auto& s : steps) {
        for (int i = 0; i < s.times; ++i)
            key(s.key);
        EXPECT_NEAR(rate(), s.rate, 1e-9);
        EXPECT_EQ(speed->text(), QString::fromUtf8(s.label));
    }
    // "=" is the speed's now, not a zoom.
    EXPECT_FALSE(window->action(QStringLiteral("zoomIn"))->shortcuts().contains(QKeySequence(Qt::Key_Equal)));

    key(Qt::Key_K);
    EXPECT_TRUE(host.get(QStringLiteral("skipSilence")).value.toBool());
    EXPECT_TRUE(window->action(QStringLiteral("skipSilence"))->isChecked());

    // L without a selection says what to do; with one, it loops.
    key(Qt::Key_L);
    EXPECT_FALSE(host.get(QStringLiteral("looping")).value.toBool());
    EXPECT_FALSE(window->action(QStringLiteral("loop"))->isChecked());
    host.call(QStringLiteral("setSelection"), {2.0, 5.0});
    key(Qt::Key_L);
    EXPECT_TRUE(host.get(QStringLiteral("looping")).value.toBool());
    key(Qt::Key_BracketRight);
    key(Qt::Key_BracketRight);
    key(Qt::Key_BracketRight);
    QTest::qWait(300);
    shoot("listening-loop");
    key(Qt::Key_Escape);
    EXPECT_FALSE(host.get(QStringLiteral("looping")).value.toBool());
    EXPECT_FALSE(window->action(QStringLiteral("loop"))->isChecked());

    // A click on the waveform ends the loop in the control; the menu follows.
    host.call(QStringLiteral("setSelection"), {2.0, 5.0});
    key(Qt::Key_L);
    ASSERT_TRUE(window->action(QStringLiteral("loop"))->isChecked());
    QWidget* waveform = host.widget();
    QTest::mouseClick(waveform, Qt::LeftButton, {}, waveform->rect().center());
    EXPECT_FALSE(host.get(QStringLiteral("looping")).value.toBool());
    EXPECT_TRUE(waitUntil([&] { return !window->action(QStringLiteral("loop"))->isChecked(); }));

    child<QCheckBox>("mute0")->click();
    EXPECT_TRUE(host.call(QStringLiteral("legMuted"), {0}).value.toBool());
    child<QCheckBox>("solo1")->click();
    EXPECT_EQ(host.get(QStringLiteral("soloLeg")).value.toInt(), 1);
    child<QCheckBox>("solo0")->click();
    EXPECT_EQ(host.get(QStringLiteral("soloLeg")).value.toInt(), 0);
    EXPECT_FALSE(child<QCheckBox>("solo1")->isChecked());
    child<QSlider>("legVolume1")->setValue(160);
    EXPECT_EQ(host.call(QStringLiteral("legVolume"), {1}).value.toInt(), 160);
    child<QSlider>("masterVolume")->setValue(40);
    EXPECT_EQ(host.get(QStringLiteral("volume")).value.toInt(), 40);
    child<QCheckBox>("bothEars")->click();
    EXPECT_TRUE(host.get(QStringLiteral("bothEars")).value.toBool());
    shoot("listening-volumes");
}

TEST_F(PlayerWindowTest, OffersToResumeWhereARecordingWasLeft)
{
    window->addRecordings({files[0]});
    ASSERT_TRUE(waitUntil([&] { return window->isPlaying(); }));
    host.call(QStringLiteral("seek"), {8});
    // The window hears the play time from the control's events.
    const QRegularExpression atEightOrLater(QStringLiteral("^0:00:(0[89]|1[0-3])"));
    ASSERT_TRUE(waitUntil([&] { return atEightOrLater.match(window->timeText()).hasMatch(); }))
        << window->timeText().toStdString();
    window.reset();
    host.call(QStringLiteral("clear"));

    window = std::make_unique<PlayerWindow>(host);
    window->show();
    window->addRecordings({files[0]});
    ASSERT_TRUE(waitUntil([&] { return window->isPlaying(); }));
    QPushButton* resume = child<QPushButton>("resume");
    ASSERT_NE(resume, nullptr);
    EXPECT_TRUE(resume->isVisible());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Resume at 0:00:(0[89]|1[0-3])$")).match(resume->text()).hasMatch())
        << resume->text().toStdString();
    shoot("listening-resume");
    resume->click();
    EXPECT_GE(position(), 8000);
    EXPECT_FALSE(resume->isVisible());
}

TEST_F(PlayerWindowTest, SkippedSilenceShowsInTheStatusBar)
{
    std::vector<int16_t> pcm = rec::SignalGenerator::sine(300, 11.0, 9000);
    const std::vector<int16_t> quiet = rec::SignalGenerator::silence(4.0);
    const std::vector<int16_t> more = rec::SignalGenerator::sine(300, 3.0, 9000);
    pcm.insert(pcm.end(), quiet.begin(), quiet.end());
    pcm.insert(pcm.end(), more.begin(), more.end());
    rec::RecordingWriter writer;
    writer.add(rec::ULawStreamEncoder().encode(std::move(pcm)));
    const QString path = dir.filePath(QStringLiteral("pause.ogg"));
    writer.writeFile(path.toStdString());

    window->addRecordings({path});
    ASSERT_TRUE(waitUntil([&] { return window->isPlaying(); }));
    key(Qt::Key_K);
    for (int i = 0; i < 20; ++i)
        key(Qt::Key_BracketRight);
    host.call(QStringLiteral("seek"), {10});
    ASSERT_TRUE(waitUntil([&] { return window->statusBar()->currentMessage().startsWith("Skipped"); }))
        << window->statusBar()->currentMessage().toStdString();
    // The 4 s less the 0.2 s kept at either end.
    EXPECT_EQ(window->statusBar()->currentMessage(), "Skipped 3.6 s of silence");
    shoot("listening-skipped");
}
