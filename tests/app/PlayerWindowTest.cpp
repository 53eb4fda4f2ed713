// The player window over the real control library, offscreen: its keys,
// buttons and playlist reach the control through its dispatch interface,
// and the control's events come back into the window.

#include "app/console/Locations.h"
#include "app/host/ControlHost.h"
#include "app/window/KeyMap.h"
#include "app/window/PlayerStatusBar.h"
#include "app/window/PlayerWindow.h"
#include "app/window/TimeJumpDialog.h"
#include "control/SonatrixIds.h"
#include "tests/app/QtPrinters.h"
#include "tests/reader/TestServer.h"
#include "tests/reader/Wait.h"
#include "tools/EventStreamEncoder.h"
#include "tools/RecordingWriter.h"
#include "tools/SignalGenerator.h"
#include "tools/ULawStreamEncoder.h"

#include <QAction>
#include <QHash>
#include <QCheckBox>
#include <QLineEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QInputDialog>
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
#include <QTimer>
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
    void call(const char* method, const QVariantList& args = {}) { ASSERT_TRUE(host.call(QLatin1String(method), args).ok()); }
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
    EXPECT_EQ(window->stateText(), "Paused");
    // Paused, the bumps move from where it stands, to the millisecond, once
    // the keys are quiet.
    const int at = position();
    key(Qt::Key_Right);
    key(Qt::Key_Left);
    ASSERT_TRUE(waitUntil([&] { return position() != at; }));
    EXPECT_EQ(position(), at + 5000);
    // The control's events come from the event loop.
    const QString shown = QStringLiteral("0:00:%1.%2").arg((at + 5000) / 1000, 2, 10, QChar(u'0')).arg((at + 5000) % 1000, 3, 10, QChar(u'0'));
    EXPECT_TRUE(waitUntil([&] { return window->timeText().startsWith(shown); })) << window->timeText().toStdString();

    key(Qt::Key_Plus);
    EXPECT_DOUBLE_EQ(viewWidth(), 5.0);
    key(Qt::Key_Minus);
    EXPECT_DOUBLE_EQ(viewWidth(), 10.0);

    key(Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return window->isPlaying() && position() > 5000; }));
    key(Qt::Key_S);
    ASSERT_TRUE(waitUntil([&] { return !window->isPlaying(); }));
    EXPECT_EQ(position(), 0);
    EXPECT_EQ(window->stateText(), "Stopped");
    EXPECT_EQ(window->timeText(), "0:00:00.000 / 0:00:14.000");

    key(Qt::Key_PageDown);
    ASSERT_TRUE(waitUntil([&] { return window->isPlaying() && window->currentUrl() == urls[1]; }));
    EXPECT_EQ(host.get(QStringLiteral("currentItem")).value.toString(), urls[1]);
    key(Qt::Key_PageUp);
    ASSERT_TRUE(waitUntil([&] { return window->currentUrl() == urls[0]; }));
}

// The window's keys come from the key map alone: each key does one thing
// (Qt fires neither action of a key bound twice), every action with a key
// is a row of the map with those keys, and the F1 help names each row.
TEST_F(PlayerWindowTest, EveryKeyIsTheKeyMapsAndBoundOnce)
{
    const QString help = KeyMap::helpText();
    QHash<QKeySequence, QString> boundTo;
    for (QAction* a : window->findChildren<QAction*>()) {
        if (a->shortcuts().isEmpty())
            continue;
        const KeyMap::Binding* row = KeyMap::find(a->objectName());
        ASSERT_NE(row, nullptr) << a->objectName().toStdString() << " has keys but no row in the key map";
        EXPECT_EQ(a->shortcuts(), row->keys) << row->name;
        for (const QKeySequence& k : a->shortcuts()) {
            // A standard key the platform does not define.
            if (k.isEmpty())
                continue;
            const QString other = boundTo.value(k);
            EXPECT_TRUE(other.isEmpty()) << k.toString().toStdString() << ": " << row->name << " and "
                                         << other.toStdString();
            boundTo.insert(k, a->objectName());
        }
        const QString key = row->keys.first().toString(QKeySequence::NativeText);
        if (row->help && !key.isEmpty()) {
            const QString what = u'\t' + QLatin1String(row->help);
            EXPECT_TRUE(std::ranges::any_of(help.split(u'\n'), [&](const QString& line) {
                return line.startsWith(key) && line.endsWith(what);
            })) << row->name;
        }
    }
    for (const KeyMap::Binding& row : KeyMap::bindings())
        EXPECT_NE(window->action(QLatin1String(row.name)), nullptr) << row.name << " is a row without an action";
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

namespace {

class PlayerWindowReview : public PlayerWindowTest {
protected:
    QString writeFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    QString writeCall(const QString& name, double seconds)
    {
        rec::RecordingWriter writer;
        writer.add(rec::ULawStreamEncoder().encode(rec::SignalGenerator::sine(440, seconds)));
        const QString path = dir.filePath(name);
        writer.writeFile(path.toStdString());
        return path;
    }
    QListWidgetItem* entry(int i) { return window->findChild<QListWidget*>(QStringLiteral("playlist"))->item(i); }
    void saveScreenshot(const char* name)
    {
        if (const QByteArray to = qgetenv("SONATRIX_SCREENSHOT_DIR"); !to.isEmpty())
            window->grab().save(QString::fromLocal8Bit(to) + u'/' + QLatin1String(name) + QStringLiteral(".png"));
    }
};

} // namespace

TEST_F(PlayerWindowReview, ForwardPastTheEndOfTheSampleCallStopsThereAndPlaysAgain)
{
    const QString sample = QFileInfo(QStringLiteral(SONATRIX_PROGRAM)).dir().filePath(QStringLiteral("sample.ogg"));
    ASSERT_TRUE(QFileInfo::exists(sample));
    window->addRecordings({ sample });
    ASSERT_TRUE(waitUntil([&] { return window->isPlaying(); }));
    for (int i = 0; i < 3; ++i) {
        key(Qt::Key_Right);
        QTest::qWait(20);
    }
    // The third press lies past the end: the call is over, and the only
    // item of the list is not started again.
    ASSERT_TRUE(waitUntil([&] { return window->stateText() == "Stopped"; })) << window->stateText().toStdString();
    EXPECT_TRUE(window->timeText().startsWith("0:00:00.000 / 0:00:24.5")) << window->timeText().toStdString();
    key(Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return window->isPlaying() && position() > 300; }));
    key(Qt::Key_Left);
    QTest::qWait(200);
    const int afterLeft = position();
    ASSERT_TRUE(waitUntil([&] { return position() > afterLeft + 200; }));
    EXPECT_TRUE(window->isPlaying());
    EXPECT_EQ(window->stateText(), "Playing");
    saveScreenshot("sample-playing");
}

TEST_F(PlayerWindowReview, KeyBurstsSeekByTheSumOfTheirPresses)
{
    window->addRecordings({ writeCall("long.ogg", 130) });
    ASSERT_TRUE(waitUntil([&] { return window->isPlaying(); }));
    key(Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return window->stateText() == "Paused"; }));
    ASSERT_TRUE(waitUntil([&] { return window->downloadProgress()->isHidden(); }));
    for (int gap : { 20, 50 }) {
        SCOPED_TRACE(gap);
        call("seek", { 1 });
        const int at = position();
        ASSERT_EQ(at, 1000);
        // Its own events come from the event loop.
        settle(100);
        QList<int> seen;
        QObject::connect(&host, &ControlHost::controlEvent, window.get(), [&](const QString& name, const QVariantList& args) {
            if (name == u"playTime")
                seen.append(args.value(0).toString().section(u':', 2).toDouble() * 1000);
        });
        for (int i = 0; i < 10; ++i) {
            key(Qt::Key_Right);
            QTest::qWait(gap);
        }
        ASSERT_TRUE(waitUntil([&] { return position() != at; }));
        settle(200);
        EXPECT_EQ(position(), at + 100000);
        // One seek, straight to the sum (a loaded machine may stretch the
        // longer gaps past the quiet time: the sum is what counts).
        if (gap == 20) {
            EXPECT_EQ(seen.size(), 1);
        } else {
            EXPECT_LE(seen.size(), 2);
        }
        QObject::disconnect(&host, &ControlHost::controlEvent, window.get(), nullptr);
    }
}

TEST_F(PlayerWindowReview, FailedItemsShowWhyAndTheNextOneStartsClean)
{
    TestServer server([](QTcpSocket* s, const QByteArray&) { s->write(TestServer::response(404, "Not Found", "no such call")); });
    QByteArray wav("RIFF\x24\x00\x00\x00WAVEfmt ", 16);
    wav += QByteArray(2000, '\0');
    rec::RecordingWriter statusOnly;
    statusOnly.add(rec::EventStreamEncoder::status({ { 1.0, u"Ringing" } }));
    const QString good = writeCall("good.ogg", 14);
    const struct {
        QString recording;
        QString reason;
    } failing[] = {
        { writeFile("notes.ogg", "This is a text file, not a call.\n"), "not an Ogg recording" },
        { writeFile("call.wav.ogg", wav), "not an Ogg recording" },
        { writeFile("empty.ogg", QByteArray()), "not an Ogg recording" },
        { writeFile("status.ogg", QByteArray(reinterpret_cast<const char*>(statusOnly.bytes().data()), qsizetype(statusOnly.bytes().size()))),
          "no voice stream" },
        { server.url("/missing.ogg"), "HTTP 404 Not Found" },
    };
    window->addRecordings({ good });
    ASSERT_TRUE(waitUntil([&] { return window->isPlaying(); }));
    for (const auto& f : failing) {
        SCOPED_TRACE(f.recording.toStdString());
        window->addRecordings({ f.recording }, true);
        const QString url = Locations::recordingUrl(f.recording);
        ASSERT_TRUE(waitUntil([&] { return !window->failureOf(url).isEmpty(); })) << window->statusText().toStdString();
        EXPECT_EQ(window->failureOf(url), f.reason);
        EXPECT_EQ(window->currentUrl(), url);
        EXPECT_TRUE(window->windowTitle().contains(f.reason)) << window->windowTitle().toStdString();
        EXPECT_EQ(window->statusText(), f.reason);
        EXPECT_EQ(window->stateText(), "Failed");
        EXPECT_EQ(window->timeText(), "0:00:00.000 / 0:00:00.000");
        QListWidgetItem* item = entry(int(window->playlistUrls().indexOf(url)));
        EXPECT_FALSE(item->icon().isNull());
        EXPECT_TRUE(item->toolTip().contains(f.reason));
        // Nothing of the call before it is left on the control.
        EXPECT_EQ(host.get("maxDomain").value.toDouble(), 10.0);
        key(Qt::Key_Space);
        settle(100);
        EXPECT_FALSE(window->isPlaying());
        saveScreenshot("failed");

        // The good call again: no trace of the failure but its mark.
        window->addRecordings({ good }, true);
        ASSERT_TRUE(waitUntil([&] { return window->isPlaying() && window->currentUrl() == Locations::recordingUrl(good); }));
        EXPECT_EQ(window->statusText(), "");
        EXPECT_EQ(window->stateText(), "Playing");
        EXPECT_FALSE(window->windowTitle().contains(f.reason));
        EXPECT_EQ(window->failureOf(url), f.reason);
    }
}

TEST_F(PlayerWindowReview, StatusBarTellsTheStateTheTotalSoFarAndNoStaleConnectionState)
{
    QFile file(files[0]);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray recording = file.readAll();
    TestServer server([&](QTcpSocket* socket, const QByteArray&) {
        TestServer::drip(socket, TestServer::response(200, "OK", recording), 1024);
    });
    window->addRecordings({ server.url("/call.ogg") });
    ASSERT_TRUE(waitUntil([&] { return window->isPlaying(); }));
    key(Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return window->stateText() == "Paused"; }));
    // Paused, the length known keeps growing to the whole call.
    const QString pausedAt = window->timeText();
    ASSERT_TRUE(waitUntil([&] { return window->downloadProgress()->isHidden(); }));
    EXPECT_EQ(window->timeText().section(u' ', 0, 0), pausedAt.section(u' ', 0, 0));
    EXPECT_EQ(window->timeText().section(u' ', 2), "0:00:14.000");
    EXPECT_FALSE(PlayerStatusBar::isTransferState(window->statusText())) << window->statusText().toStdString();
    EXPECT_EQ(window->stateText(), "Paused");

    // Removing the playing item leaves nothing shown of it.
    auto* list = window->findChild<QListWidget*>(QStringLiteral("playlist"));
    list->clearSelection();
    list->item(0)->setSelected(true);
    window->action(QStringLiteral("remove"))->trigger();
    EXPECT_EQ(window->currentUrl(), "");
    EXPECT_EQ(window->windowTitle(), "Sonatrix");
    EXPECT_TRUE(waitUntil([&] { return window->timeText() == "0:00:00.000 / 0:00:00.000"; })) << window->timeText().toStdString();
    EXPECT_EQ(window->stateText(), "Stopped");
}

TEST_F(PlayerWindowReview, RepeatModesAreOfferedAndStopAtTheEndIsTheDefault)
{
    EXPECT_TRUE(window->action(QStringLiteral("repeatNone"))->isChecked());
    window->addRecordings({ writeCall("short.ogg", 1.5) });
    ASSERT_TRUE(waitUntil([&] { return window->isPlaying(); }));
    ASSERT_TRUE(waitUntil([&] { return window->stateText() == "Stopped"; }, 5000));
    window->action(QStringLiteral("repeatOne"))->trigger();
    EXPECT_TRUE(window->action(QStringLiteral("repeatOne"))->isChecked());
    key(Qt::Key_Space);
    // Round and round: past the end more than once, still playing.
    int wraps = 0, last = 0;
    ASSERT_TRUE(waitUntil([&] {
        const int p = position();
        wraps += p < last;
        last = p;
        return wraps >= 2;
    }, 8000));
    EXPECT_TRUE(window->isPlaying());
}

TEST_F(PlayerWindowReview, TypedTimesAndClicksSeekToTheMillisecond)
{
    window->addRecordings({ files[0] });
    ASSERT_TRUE(waitUntil([&] { return window->isPlaying(); }));
    key(Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return window->stateText() == "Paused"; }));

    // The dialog says what is wrong with a text it cannot read and stays
    // open; cancelled, it seeks nowhere.
    const auto typeTime = [&](const QString& text) {
        QTimer::singleShot(0, [text] {
            auto* dialog = qobject_cast<TimeJumpDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            dialog->input()->setText(text);
            dialog->accept();
            if (dialog->isVisible()) {
                EXPECT_EQ(dialog->problem(), "\"" + text + "\" is not a time: type 1:02:03.5, 75 or -10");
                dialog->reject();
            }
        });
        window->action(QStringLiteral("goToTime"))->trigger();
    };
    typeTime(QStringLiteral("0:07.25"));
    EXPECT_EQ(position(), 7250);
    EXPECT_TRUE(waitUntil([&] { return window->timeText().startsWith("0:00:07.250 / "); })) << window->timeText().toStdString();
    typeTime(QStringLiteral("soon"));
    EXPECT_EQ(position(), 7250);

    // A click on the waveform: the cursor goes where it was, to the
    // millisecond, and the view stays.
    QWidget* control = host.widget();
    const double from = host.get("fromDomain").value.toDouble(), to = host.get("toDomain").value.toDouble();
    const QRect canvas(control->width() / 10, control->height() / 4, control->width() / 2, control->height() / 2);
    QTest::mouseClick(control, Qt::LeftButton, {}, canvas.center());
    ASSERT_TRUE(waitUntil([&] { return position() != 7250; }));
    const int first = position();
    EXPECT_GT(first / 1000.0, from);
    EXPECT_LT(first / 1000.0, to);
    // A pixel further on is a few milliseconds further on, not a second or
    // nothing.
    QTest::mouseClick(control, Qt::LeftButton, {}, canvas.center() + QPoint(1, 0));
    ASSERT_TRUE(waitUntil([&] { return position() != first; }));
    EXPECT_GT(position() - first, 0);
    EXPECT_LT(position() - first, 100);
    EXPECT_EQ(host.get("fromDomain").value.toDouble(), from);
    EXPECT_EQ(host.get("toDomain").value.toDouble(), to);
}

// The play time changes twenty times a second: its label keeps one size for
// texts of one shape (the status bar is not laid out anew each time) and is
// never narrower than its text.
TEST(PlayerStatusBarTime, KeepsItsSizeForTextsOfOneShapeAndShowsThemWhole)
{
    QStatusBar bar;
    PlayerStatusBar status(&bar);
    auto* label = bar.findChild<QLabel*>(QStringLiteral("time"));
    ASSERT_NE(label, nullptr);
    const auto show = [&](const char* now, const char* total) {
        status.showPlayTime(QString::fromLatin1(now), QString::fromLatin1(total));
        return label->width() >= label->fontMetrics().horizontalAdvance(label->text()) ? label->minimumWidth() : -1;
    };
    const int width = show("0:00:01.111", "0:10:00.000");
    ASSERT_GT(width, 0);
    for (const char* now : {"0:00:08.888", "0:07:44.444", "0:09:59.999"})
        EXPECT_EQ(show(now, "0:10:00.000"), width) << now;
    EXPECT_GT(show("12:34:56.789", "23:59:59.999"), width) << "a longer text widens it";
}
