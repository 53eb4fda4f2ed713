// The player window over the real control library, offscreen: its keys,
// buttons and playlist reach the control through its dispatch interface,
// and the control's events come back into the window.

#include "app/console/Locations.h"
#include "app/host/ControlHost.h"
#include "app/window/EventListPanel.h"
#include "app/window/EventNavigator.h"
#include "app/window/KeyMap.h"
#include "app/window/LegMixerPanel.h"
#include "app/window/PlayerStatusBar.h"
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

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QSplitter>
#include <QTreeWidget>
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
#include <QSettings>
#include <QStatusBar>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Drives a real player window over the loaded control library with keys, clicks and actions, then
// checks both sides: the control's properties through the host, and the texts and widgets of the
// window. The base fixture loads the library, creates the control and the window in that order,
// and writes two calls of 14 s. The fixtures derived from it add writers for other recordings,
// access to the event panel and keys sent to the focused widget. Control events reach the window
// through the event loop, so window texts are mostly polled with waitUntil, while host properties
// can often be read at once.
class PlayerWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Comes before the window is built, because the window restores its speed, volumes, size
        // and resume positions from the settings.
        useTemporarySettings();
        ASSERT_TRUE(host.load(QStringLiteral(SONATRIX_LIBRARY_PATH))) << host.errorString().toStdString();
        ASSERT_TRUE(host.create(sonatrixClassId)) << host.errorString().toStdString();
        window = std::make_unique<PlayerWindow>(host);
        window->show();
        window->activateWindow();
        // Shortcuts and QApplication::focusWidget() depend on the window being the active one;
        // without this wait the first keys could go nowhere.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        for (const char* name : { "first.ogg", "second.ogg" }) {
            // Longer than the ten seconds the control waits for.
            rec::RecordingWriter writer;
            writer.add(rec::ULawStreamEncoder().encode(rec::SignalGenerator::sine(440, 14.0)));
            const QString path = dir.filePath(QLatin1String(name));
            writer.writeFile(path.toStdString());
            // files and urls grow together, so urls[i] is the playlist's form of files[i]. The
            // tests rely on the two indexes matching.
            files.append(path);
            urls.append(Locations::recordingUrl(path));
        }
    }

    void TearDown() override
    {
        // The window was built on the host and goes first, while the control it talks to still
        // exists.
        window.reset();
        host.releaseControl();
    }

    // In milliseconds, whereas the control's seek takes seconds: after seek(1) this reads 1000.
    int position() { return host.get(QStringLiteral("position")).value.toInt(); }
    // A failed ASSERT in this helper marks the test as failed but returns from the helper alone;
    // the test body goes on.
    void call(const char* method, const QVariantList& args = {}) { ASSERT_TRUE(host.call(QLatin1String(method), args).ok()); }
    // The span of the call in view, in seconds: the right edge less the left one.
    double viewWidth()
    {
        return host.get(QStringLiteral("toDomain")).value.toDouble() - host.get(QStringLiteral("fromDomain")).value.toDouble();
    }
    // Sends the key to the window itself, whatever has the focus. Tests about focus use type() of
    // the later fixture instead.
    void key(Qt::Key k) { QTest::keyClick(window.get(), k); }
    double rate() { return host.get(QStringLiteral("playbackRate")).value.toDouble(); }
    // Finds a widget by its object name at any depth. It gives null when there is none of that
    // name and type, so renaming a widget in the window breaks these tests.
    template <class T>
    T* child(const char* name) { return window->findChild<T*>(QLatin1String(name)); }
    // With SONATRIX_SCREENSHOTS set to a directory, the window as it looks.
    void shoot(const char* name)
    {
        // This local dir is the screenshot directory and hides the fixture's temporary one inside
        // this method.
        const QString dir = qEnvironmentVariable("SONATRIX_SCREENSHOTS");
        if (!dir.isEmpty())
            window->grab().save(dir + u'/' + QLatin1String(name) + QStringLiteral(".png"));
    }

    // Declared first and so destroyed last: the recordings are deleted after the window and the
    // host are gone.
    QTemporaryDir dir;
    QStringList files;
    QStringList urls;
    ControlHost host;
    // Declared after host, so even without TearDown the window would be destroyed before the host
    // it refers to.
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
    // Any play time below one minute, with the total at exactly the 14 s written in SetUp.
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
    // Right goes 10 s on and Left 5 s back by default, so the pair comes to 10000 - 5000 = 5000
    // ms. Both presses are sent before the event loop runs again, and must end in one move.
    key(Qt::Key_Right);
    key(Qt::Key_Left);
    // Stops at the first change of position. Were the two keys sought one after the other, the
    // check below would find the 10 s jump instead of the sum.
    ASSERT_TRUE(waitUntil([&] { return position() != at; }));
    EXPECT_EQ(position(), at + 5000);
    // The control's events come from the event loop.
    const QString shown = QStringLiteral("0:00:%1.%2").arg((at + 5000) / 1000, 2, 10, QChar(u'0')).arg((at + 5000) % 1000, 3, 10, QChar(u'0'));
    EXPECT_TRUE(waitUntil([&] { return window->timeText().startsWith(shown); })) << window->timeText().toStdString();

    // Plus halves the span in view from 10 s to 5 s, and Minus doubles it back.
    key(Qt::Key_Plus);
    EXPECT_DOUBLE_EQ(viewWidth(), 5.0);
    key(Qt::Key_Minus);
    EXPECT_DOUBLE_EQ(viewWidth(), 10.0);

    key(Qt::Key_Space);
    // A position above 5000 shows that playback went on from the place the bumps reached and did
    // not start over.
    ASSERT_TRUE(waitUntil([&] { return window->isPlaying() && position() > 5000; }));
    // S goes back to the start as well as ending playback, unlike Space, which keeps the position.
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
    // Each key sequence seen so far with the object name of its action, so a clash can name both
    // actions.
    QHash<QKeySequence, QString> boundTo;
    for (QAction* a : window->findChildren<QAction*>()) {
        if (a->shortcuts().isEmpty())
            continue;
        // Actions and rows are joined by name alone: an action's objectName has to equal its row's
        // name, or the lookup gives null and the test stops here.
        const KeyMap::Binding* row = KeyMap::find(a->objectName());
        ASSERT_NE(row, nullptr) << a->objectName().toStdString() << " has keys but no row in the key map";
        // Compares the whole lists, so an extra key, a missing one or another order fails too.
        EXPECT_EQ(a->shortcuts(), row->keys) << row->name;
        for (const QKeySequence& k : a->shortcuts()) {
            // A standard key the platform does not define.
            if (k.isEmpty())
                continue;
            // value() gives an empty string for a key not met before, which is what makes the key
            // count as free.
            const QString other = boundTo.value(k);
            EXPECT_TRUE(other.isEmpty()) << k.toString().toStdString() << ": " << row->name << " and "
                                         << other.toStdString();
            boundTo.insert(k, a->objectName());
        }
        // A help line is the row's first key in the platform's spelling, a tab and the help text.
        // Rows with no help text, or whose first key the platform leaves undefined, are not looked
        // for.
        const QString key = row->keys.first().toString(QKeySequence::NativeText);
        if (row->help && !key.isEmpty()) {
            const QString what = u'\t' + QLatin1String(row->help);
            EXPECT_TRUE(std::ranges::any_of(help.split(u'\n'), [&](const QString& line) {
                return line.startsWith(key) && line.endsWith(what);
            })) << row->name;
        }
    }
    // The other direction: the loop above starts from the actions and would not notice a row that
    // no action uses.
    for (const KeyMap::Binding& row : KeyMap::bindings())
        EXPECT_NE(window->action(QLatin1String(row.name)), nullptr) << row.name << " is a row without an action";
}

TEST_F(PlayerWindowTest, PlaylistPanelAddsRemovesPlaysAndTakesDrops)
{
    // The same file given twice makes one entry, since entries are told apart by their URL.
    window->addRecordings({ files[0], files[0] });
    EXPECT_EQ(window->playlistUrls(), QStringList { urls[0] });

    // A dropped file joins the list and plays.
    QMimeData mime;
    mime.setUrls({ QUrl::fromLocalFile(files[1]) });
    // A drop has to be preceded by an accepted drag-enter. sendEvent delivers at once, so mime can
    // live on the stack for both events.
    QDragEnterEvent enter(QPoint(300, 200), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(300, 200), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &drop);
    EXPECT_EQ(window->playlistUrls(), urls);
    ASSERT_TRUE(waitUntil([&] { return window->isPlaying() && window->currentUrl() == urls[1]; }));

    auto* list = window->findChild<QListWidget*>(QStringLiteral("playlist"));
    ASSERT_NE(list, nullptr);
    // Emitted directly in place of a double-click or Enter on the row, so no screen coordinates
    // are needed.
    emit list->itemActivated(list->item(0));
    ASSERT_TRUE(waitUntil([&] { return window->isPlaying() && window->currentUrl() == urls[0]; }));

    // The remove action works on the selection. Clearing it first makes sure that the second row
    // alone is taken off.
    list->clearSelection();
    list->item(1)->setSelected(true);
    window->action(QStringLiteral("remove"))->trigger();
    EXPECT_EQ(window->playlistUrls(), QStringList { urls[0] });
    // The control's list lost it too: moving on comes back to the first.
    key(Qt::Key_PageDown);
    // The expected outcome is that the item stays the same, so there is no change to wait for: a
    // fixed time gives a wrong move the chance to show.
    settle(200);
    EXPECT_EQ(host.get(QStringLiteral("currentItem")).value.toString(), urls[0]);
}

TEST_F(PlayerWindowTest, DownloadProgressAndTheLastStatusTextShowInTheStatusBar)
{
    QFile file(files[0]);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray recording = file.readAll();
    // Sends the file in pieces of 4096 bytes, so that the download has intermediate states for the
    // progress bar to show.
    TestServer server([&](QTcpSocket* socket, const QByteArray&) {
        TestServer::drip(socket, TestServer::response(200, "OK", recording), 4096);
    });
    QList<int> shown;
    QStringList texts;
    QObject::connect(window->downloadProgress(), &QProgressBar::valueChanged, [&](int v) { shown.append(v); });
    window->addRecordings({ server.url("/call.ogg") });
    // The condition has a side effect: it samples the bar's text at each poll, which is how the
    // passing "buffering" text is caught.
    ASSERT_TRUE(waitUntil([&] {
        texts.append(window->downloadProgress()->text());
        return window->isPlaying();
    }));
    ASSERT_TRUE(waitUntil([&] { return window->downloadProgress()->isHidden(); }));
    // Waiting for the ten seconds, the bar said how far it had come.
    EXPECT_TRUE(texts.contains(QRegularExpression(QStringLiteral("^Downloading \\d+%, buffering \\d+%$"))))
        << texts.join(u'|').toStdString();
    // last() must not be called on an empty list, so this check ends the test before the ones
    // below.
    ASSERT_FALSE(shown.isEmpty());
    // Progress may stand still but not go back. Reaching 100 over more than three values rules out
    // a bar that jumps straight to the end.
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
    EXPECT_EQ(shown.last(), 100);
    EXPECT_GT(shown.size(), 3);

    // Nothing listens there: the reader's error text is the last word.
    window->addRecordings({ QStringLiteral("http://127.0.0.1:1/call.ogg") }, true);
    // The words come from the network error, so this looks for one word in either case and not for
    // a whole sentence.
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
    // The window accepts the entry first and the refusal comes back as a status text, so it is
    // waited for.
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

    // The rate carries over from row to row. A press changes it by 0.1, within 0.5 to 3.0: two
    // presses from 1.0 give 1.2, 25 from 1.0 would give 3.5 and stop at 3.0, and 30 down from 3.0
    // would give 0 and stop at 0.5. "=" returns to 1.0.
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
        // Tenths are not exact in binary, so the rate is compared within a tolerance.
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
    // Both sides are checked, because triggering a checkable action ticks it by itself: when the
    // control refuses to loop, the window has to take the tick off again.
    EXPECT_FALSE(host.get(QStringLiteral("looping")).value.toBool());
    EXPECT_FALSE(window->action(QStringLiteral("loop"))->isChecked());
    // The selection is given in seconds, here from 2 s to 5 s.
    host.call(QStringLiteral("setSelection"), {2.0, 5.0});
    key(Qt::Key_L);
    EXPECT_TRUE(host.get(QStringLiteral("looping")).value.toBool());
    key(Qt::Key_BracketRight);
    key(Qt::Key_BracketRight);
    key(Qt::Key_BracketRight);
    QTest::qWait(300);
    shoot("listening-loop");
    // Escape ends the loop in the control and unticks the menu in the same step, so neither is
    // waited for.
    key(Qt::Key_Escape);
    EXPECT_FALSE(host.get(QStringLiteral("looping")).value.toBool());
    EXPECT_FALSE(window->action(QStringLiteral("loop"))->isChecked());

    // A click on the waveform ends the loop in the control; the menu follows.
    host.call(QStringLiteral("setSelection"), {2.0, 5.0});
    key(Qt::Key_L);
    ASSERT_TRUE(window->action(QStringLiteral("loop"))->isChecked());
    QWidget* waveform = host.widget();
    // The click goes straight to the control's widget and bypasses the window. The control stops
    // looping at once, while the menu learns of it from an event and needs the wait below.
    QTest::mouseClick(waveform, Qt::LeftButton, {}, waveform->rect().center());
    EXPECT_FALSE(host.get(QStringLiteral("looping")).value.toBool());
    EXPECT_TRUE(waitUntil([&] { return !window->action(QStringLiteral("loop"))->isChecked(); }));

    child<QCheckBox>("mute0")->click();
    EXPECT_TRUE(host.call(QStringLiteral("legMuted"), {0}).value.toBool());
    child<QCheckBox>("solo1")->click();
    EXPECT_EQ(host.get(QStringLiteral("soloLeg")).value.toInt(), 1);
    // Solo belongs to one leg at a time: choosing leg 0 while leg 1 is solo moves it, and the box
    // of leg 1 loses its tick.
    child<QCheckBox>("solo0")->click();
    EXPECT_EQ(host.get(QStringLiteral("soloLeg")).value.toInt(), 0);
    EXPECT_FALSE(child<QCheckBox>("solo1")->isChecked());
    // A leg can be made louder than recorded, so 160 must arrive as it is and not be cut to 100.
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
    // Eight seconds into a call of 14 s: the pattern below accepts 8 to 13 s, since playback goes
    // on while the test waits.
    host.call(QStringLiteral("seek"), {8});
    // The window hears the play time from the control's events.
    const QRegularExpression atEightOrLater(QStringLiteral("^0:00:(0[89]|1[0-3])"));
    // The window has to have heard the new time before it is destroyed, or there would be no such
    // position for it to keep.
    ASSERT_TRUE(waitUntil([&] { return atEightOrLater.match(window->timeText()).hasMatch(); }))
        << window->timeText().toStdString();
    // The window alone is replaced; the host and its control stay. The list is cleared next, so
    // the offer to resume has to come from what the first window saved.
    window.reset();
    host.call(QStringLiteral("clear"));

    window = std::make_unique<PlayerWindow>(host);
    window->show();
    window->addRecordings({files[0]});
    ASSERT_TRUE(waitUntil([&] { return window->isPlaying(); }));
    QPushButton* resume = child<QPushButton>("resume");
    ASSERT_NE(resume, nullptr);
    EXPECT_TRUE(resume->isVisible());
    // The button shows whole seconds, without the milliseconds of the time display.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Resume at 0:00:(0[89]|1[0-3])$")).match(resume->text()).hasMatch())
        << resume->text().toStdString();
    shoot("listening-resume");
    resume->click();
    // The click seeks at once. Playback may already have moved on, hence at least 8000 and not an
    // exact value.
    EXPECT_GE(position(), 8000);
    EXPECT_FALSE(resume->isVisible());
}

TEST_F(PlayerWindowTest, SkippedSilenceShowsInTheStatusBar)
{
    // The call is 11 s of tone, 4 s of silence and 3 s of tone, 18 s in all, with the silence from
    // 11 s to 15 s.
    std::vector<int16_t> pcm = rec::SignalGenerator::sine(300, 11.0, 9000);
    const std::vector<int16_t> quiet = rec::SignalGenerator::silence(4.0);
    const std::vector<int16_t> more = rec::SignalGenerator::sine(300, 3.0, 9000);
    pcm.insert(pcm.end(), quiet.begin(), quiet.end());
    pcm.insert(pcm.end(), more.begin(), more.end());
    rec::RecordingWriter writer;
    // The samples are moved into the encoder, so pcm must not be used after this line.
    writer.add(rec::ULawStreamEncoder().encode(std::move(pcm)));
    const QString path = dir.filePath(QStringLiteral("pause.ogg"));
    writer.writeFile(path.toStdString());

    window->addRecordings({path});
    ASSERT_TRUE(waitUntil([&] { return window->isPlaying(); }));
    key(Qt::Key_K);
    // Twenty steps of 0.1 bring the rate from 1.0 to its limit of 3.0, so the silence is reached
    // sooner.
    for (int i = 0; i < 20; ++i)
        key(Qt::Key_BracketRight);
    // One second before the silence begins, so playback has to run into it and skip it, rather
    // than land inside it.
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
    // Writes bytes as they are, for files that are not recordings. EXPECT is used because ASSERT
    // cannot leave a function that returns a value. The file is closed, and so written out, when f
    // goes out of scope.
    QString writeFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // A call with a single leg of the given length; writeCallWithEvents of the next fixture makes
    // two legs.
    QString writeCall(const QString& name, double seconds)
    {
        rec::RecordingWriter writer;
        writer.add(rec::ULawStreamEncoder().encode(rec::SignalGenerator::sine(440, seconds)));
        const QString path = dir.filePath(name);
        writer.writeFile(path.toStdString());
        return path;
    }
    // The playlist row at this index. QListWidget gives null for an index out of range, so the
    // callers pass rows they know to exist.
    QListWidgetItem* entry(int i) { return window->findChild<QListWidget*>(QStringLiteral("playlist"))->item(i); }
    void saveScreenshot(const char* name)
    {
        // Reads another variable than shoot() does, so the two sets of pictures are switched on
        // separately.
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
    // Three presses ask for 30 s, more than the 24.5 s the sample lasts. The 20 ms between them is
    // short enough for the presses to be added up.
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
    // Five seconds back from a little over 0.3 s lies before the start. Playback has to carry on
    // there, which the growing position below shows.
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
    // The burst ends at 101 s, so the call has to be longer than that for the sum not to be cut at
    // the end.
    window->addRecordings({ writeCall("long.ogg", 130) });
    ASSERT_TRUE(waitUntil([&] { return window->isPlaying(); }));
    // Paused, so that the keys are the one thing that moves the position and the sum can be
    // checked exactly.
    key(Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return window->stateText() == "Paused"; }));
    // Waits until loading is over, so that the target of the long seek is already there.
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
            // Keeps the seconds field of the time: "0:01:41.000" gives 41.000 and so 41000. The
            // checks below use the number of entries, not their values.
            if (name == u"playTime")
                seen.append(args.value(0).toString().section(u':', 2).toDouble() * 1000);
        });
        for (int i = 0; i < 10; ++i) {
            key(Qt::Key_Right);
            QTest::qWait(gap);
        }
        ASSERT_TRUE(waitUntil([&] { return position() != at; }));
        // Time for a second seek to turn up, if the burst was split.
        settle(200);
        // Ten presses of 10 s from 1000 ms: 1000 + 100000 = 101000.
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
    // The length is given because the header contains zero bytes, at which a plain C string would
    // end. The file is named .ogg further down, so the failure has to come from the content and
    // not from the name.
    QByteArray wav("RIFF\x24\x00\x00\x00WAVEfmt ", 16);
    wav += QByteArray(2000, '\0');
    // A readable recording that carries status events but no sound, which has to fail with another
    // reason than a file that is not Ogg at all.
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
        // Failures are kept by playlist URL, so the path has to be converted the same way the
        // window does it.
        const QString url = Locations::recordingUrl(f.recording);
        // Waits for the failure itself and not for "not playing", which is also true for a moment
        // between two items.
        ASSERT_TRUE(waitUntil([&] { return !window->failureOf(url).isEmpty(); })) << window->statusText().toStdString();
        EXPECT_EQ(window->failureOf(url), f.reason);
        EXPECT_EQ(window->currentUrl(), url);
        EXPECT_TRUE(window->windowTitle().contains(f.reason)) << window->windowTitle().toStdString();
        EXPECT_EQ(window->statusText(), f.reason);
        EXPECT_EQ(window->stateText(), "Failed");
        EXPECT_EQ(window->timeText(), "0:00:00.000 / 0:00:00.000");
        // The row is looked up by URL because the list grows with each failing file and the good
        // call stays in it.
        QListWidgetItem* item = entry(int(window->playlistUrls().indexOf(url)));
        EXPECT_FALSE(item->icon().isNull());
        EXPECT_TRUE(item->toolTip().contains(f.reason));
        // Nothing of the call before it is left on the control.
        EXPECT_EQ(host.get("maxDomain").value.toDouble(), 10.0);
        // Space must not bring a failed item to life, nor the good call played before it. Nothing
        // should change, so the wait is a fixed one.
        key(Qt::Key_Space);
        settle(100);
        EXPECT_FALSE(window->isPlaying());
        saveScreenshot("failed");

        // The good call again: no trace of the failure but its mark.
        window->addRecordings({ good }, true);
        // The URL is checked as well as the state, so that playback of another item cannot pass
        // for the good call.
        ASSERT_TRUE(waitUntil([&] { return window->isPlaying() && window->currentUrl() == Locations::recordingUrl(good); }));
        EXPECT_EQ(window->statusText(), "");
        EXPECT_EQ(window->stateText(), "Playing");
        EXPECT_FALSE(window->windowTitle().contains(f.reason));
        // Playing something else clears the status text and the title but keeps the reason for the
        // failed entry, which its mark in the list needs.
        EXPECT_EQ(window->failureOf(url), f.reason);
    }
}

TEST_F(PlayerWindowReview, StatusBarTellsTheStateTheTotalSoFarAndNoStaleConnectionState)
{
    QFile file(files[0]);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray recording = file.readAll();
    // Smaller pieces than in the other download test, so that the call is still arriving when
    // playback is paused.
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
    // The text reads "time / total", so split at spaces part 0 is the play time and part 2 the
    // total. Paused, the first has to stand still while the second reaches 14 s.
    EXPECT_EQ(window->timeText().section(u' ', 0, 0), pausedAt.section(u' ', 0, 0));
    EXPECT_EQ(window->timeText().section(u' ', 2), "0:00:14.000");
    // With the download over, a text about the transfer would be out of date.
    EXPECT_FALSE(PlayerStatusBar::isTransferState(window->statusText())) << window->statusText().toStdString();
    EXPECT_EQ(window->stateText(), "Paused");

    // Removing the playing item leaves nothing shown of it.
    auto* list = window->findChild<QListWidget*>(QStringLiteral("playlist"));
    list->clearSelection();
    list->item(0)->setSelected(true);
    window->action(QStringLiteral("remove"))->trigger();
    EXPECT_EQ(window->currentUrl(), "");
    EXPECT_EQ(window->windowTitle(), "Sonatrix");
    // The title and the current URL are cleared with the removal, but the time text follows an
    // event from the control and is waited for.
    EXPECT_TRUE(waitUntil([&] { return window->timeText() == "0:00:00.000 / 0:00:00.000"; })) << window->timeText().toStdString();
    EXPECT_EQ(window->stateText(), "Stopped");
}

TEST_F(PlayerWindowReview, RepeatModesAreOfferedAndStopAtTheEndIsTheDefault)
{
    EXPECT_TRUE(window->action(QStringLiteral("repeatNone"))->isChecked());
    // At 1.5 s the call is over quickly, so both its end and several rounds fit into a short test.
    window->addRecordings({ writeCall("short.ogg", 1.5) });
    ASSERT_TRUE(waitUntil([&] { return window->isPlaying(); }));
    ASSERT_TRUE(waitUntil([&] { return window->stateText() == "Stopped"; }, 5000));
    window->action(QStringLiteral("repeatOne"))->trigger();
    EXPECT_TRUE(window->action(QStringLiteral("repeatOne"))->isChecked());
    key(Qt::Key_Space);
    // Round and round: past the end more than once, still playing.
    int wraps = 0, last = 0;
    // A reading lower than the one before counts as one return to the start: 1400 and then 60 adds
    // 1. Two rounds take about 3 s, within the 8 s allowed. The polls have to come more often than
    // the rounds for this to work.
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
        // The action opens a modal dialog and does not return until it closes. The timer is
        // therefore set beforehand and fires inside the dialog's own event loop.
        QTimer::singleShot(0, [text] {
            auto* dialog = qobject_cast<TimeJumpDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            dialog->input()->setText(text);
            dialog->accept();
            // Still visible means that accept() turned the text down. The dialog then has to be
            // rejected here, or trigger() would not return.
            if (dialog->isVisible()) {
                EXPECT_EQ(dialog->problem(), "\"" + text + "\" is not a time: type 1:02:03.5, 75 or -10");
                dialog->reject();
            }
        });
        window->action(QStringLiteral("goToTime"))->trigger();
    };
    // Minutes and seconds with a fraction: 0:07.25 is 7.25 s, read back as 7250 ms.
    typeTime(QStringLiteral("0:07.25"));
    EXPECT_EQ(position(), 7250);
    EXPECT_TRUE(waitUntil([&] { return window->timeText().startsWith("0:00:07.250 / "); })) << window->timeText().toStdString();
    typeTime(QStringLiteral("soon"));
    EXPECT_EQ(position(), 7250);

    // A click on the waveform: the cursor goes where it was, to the
    // millisecond, and the view stays.
    QWidget* control = host.widget();
    const double from = host.get("fromDomain").value.toDouble(), to = host.get("toDomain").value.toDouble();
    // A rectangle well inside the widget, away from its edges. For a widget of 800 by 400 it
    // starts at 80, 100 and measures 400 by 200, which puts the click near 280, 200.
    const QRect canvas(control->width() / 10, control->height() / 4, control->width() / 2, control->height() / 2);
    QTest::mouseClick(control, Qt::LeftButton, {}, canvas.center());
    // Waits for the position to leave the 7250 set above, since the click may take effect later.
    ASSERT_TRUE(waitUntil([&] { return position() != 7250; }));
    const int first = position();
    EXPECT_GT(first / 1000.0, from);
    EXPECT_LT(first / 1000.0, to);
    // A pixel further on is a few milliseconds further on, not a second or
    // nothing.
    QTest::mouseClick(control, Qt::LeftButton, {}, canvas.center() + QPoint(1, 0));
    ASSERT_TRUE(waitUntil([&] { return position() != first; }));
    EXPECT_GT(position() - first, 0);
    // With 10 s in view over 800 pixels, one pixel is 12.5 ms, so a step of 100 ms or more would
    // mean that clicks are rounded.
    EXPECT_LT(position() - first, 100);
    EXPECT_EQ(host.get("fromDomain").value.toDouble(), from);
    EXPECT_EQ(host.get("toDomain").value.toDouble(), to);
}

// The play time and the time left change twenty times a second: each label
// keeps one size for texts of one shape (the status bar is not laid out
// anew each time) and is never narrower than its text.
TEST(PlayerStatusBarTime, KeepsItsSizeForTextsOfOneShapeAndShowsThemWhole)
{
    // The object names of the two labels; both are put through the same texts.
    for (const char* name : {"time", "remaining"}) {
        SCOPED_TRACE(name);
        QStatusBar bar;
        PlayerStatusBar status(&bar);
        auto* label = bar.findChild<QLabel*>(QString::fromLatin1(name));
        ASSERT_NE(label, nullptr);
        // Gives the label's minimum width, or -1 when the label is narrower than its text. A
        // cut-off text therefore fails the comparisons below as well.
        const auto show = [&](const char* now, const char* total) {
            status.showPlayTime(QString::fromLatin1(now), QString::fromLatin1(total));
            return label->width() >= label->fontMetrics().horizontalAdvance(label->text()) ? label->minimumWidth() : -1;
        };
        const int width = show("0:00:01.111", "0:10:00.000");
        ASSERT_GT(width, 0);
        // In many fonts digits differ in width, and ones are narrow while eights and fours are
        // wide. The width set by the first text has to hold for these too.
        for (const char* now : {"0:00:08.888", "0:07:44.444", "0:09:59.999"})
            EXPECT_EQ(show(now, "0:10:00.000"), width) << now;
        // The hours take more digits here, so this is a text of another shape and the label has to
        // grow.
        EXPECT_GT(show("12:34:56.789", "123:59:59.999"), width) << "a longer text widens it";
    }
}

namespace {

// The window as a reviewer uses it all day: the keys from the first
// second whatever has the focus, a queue that passes over what cannot
// play, what is remembered, and what a screen reader reads.
class PlayerWindowDay : public PlayerWindowReview {
protected:
    // Two legs, as most calls have.
    QString writeCallWithEvents(const QString& name, double seconds, std::vector<rec::StatusEvent> events)
    {
        // The two legs get different tones, 440 and 660 Hz, and the status events follow as a
        // third stream.
        rec::RecordingWriter writer;
        writer.add(rec::ULawStreamEncoder().encode(rec::SignalGenerator::sine(440, seconds)));
        writer.add(rec::ULawStreamEncoder().encode(rec::SignalGenerator::sine(660, seconds)));
        writer.add(rec::EventStreamEncoder::status(std::move(events)));
        const QString path = dir.filePath(name);
        writer.writeFile(path.toStdString());
        return path;
    }
    // A key as the reviewer types it: to whatever has the focus.
    void type(Qt::Key k, Qt::KeyboardModifiers m = {})
    {
        // Without a focused widget the key goes to the window, so a test that has lost the focus
        // still sends it somewhere definite.
        QWidget* to = QApplication::focusWidget();
        QTest::keyClick(to ? to : window.get(), k, m);
    }
    EventListPanel* events() { return window->eventNavigator()->panel(); }
};

} // namespace

TEST_F(PlayerWindowDay, TheKeysWorkWhateverHasTheFocusButATextFieldBeingTypedIn)
{
    window->addRecordings({ files[0] });
    ASSERT_TRUE(waitUntil([&] { return window->isPlaying(); }));
    QWidget* waveform = host.widget();
    // From the first second, without a click.
    EXPECT_EQ(QApplication::focusWidget(), waveform);
    type(Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return window->stateText() == "Paused"; }));

    // The filter box clicked: the keys type there; Escape goes back.
    QLineEdit* filter = events()->filterBox();
    // A real click, because the window tells a focus the user asked for from one that Qt hands out
    // by itself.
    QTest::mouseClick(filter, Qt::LeftButton);
    ASSERT_EQ(QApplication::focusWidget(), filter);
    for (Qt::Key k : { Qt::Key_S, Qt::Key_N, Qt::Key_Space, Qt::Key_BracketRight })
        type(k);
    // Left moves the text cursor in the box; the box's contents and the play state stay as they
    // are.
    type(Qt::Key_Left);
    EXPECT_EQ(filter->text(), "sn ]");
    // S, Space and ] are also the window's keys for stop, play and speed. The unchanged state and
    // rate show that typing them set off none of these.
    EXPECT_EQ(window->stateText(), "Paused");
    EXPECT_DOUBLE_EQ(rate(), 1.0);
    type(Qt::Key_Escape);
    EXPECT_EQ(QApplication::focusWidget(), waveform);
    filter->clear();

    // Elsewhere, the window's keys win: the playlist, a volume slider.
    for (QWidget* w : { static_cast<QWidget*>(child<QListWidget>("playlist")), static_cast<QWidget*>(child<QSlider>("masterVolume")) }) {
        SCOPED_TRACE(w->objectName().toStdString());
        w->setFocus(Qt::TabFocusReason);
        // The state carries over from one widget to the next, so the check is for a change and not
        // for a fixed state: the first Space starts playback and the second pauses it.
        const bool wasPlaying = window->isPlaying();
        type(Qt::Key_Space);
        ASSERT_TRUE(waitUntil([&] { return window->isPlaying() != wasPlaying; }));
    }
    // Qt handing the focus to a text field on its own does not count.
    filter->setFocus(Qt::OtherFocusReason);
    // The window gives the focus back through the event loop, so the loop has to run before the
    // check.
    settle(20);
    EXPECT_EQ(QApplication::focusWidget(), waveform);

    // A click on the waveform takes the keyboard back.
    child<QListWidget>("playlist")->setFocus(Qt::MouseFocusReason);
    QTest::mouseClick(waveform, Qt::LeftButton, {}, waveform->rect().center());
    EXPECT_EQ(QApplication::focusWidget(), waveform);
}

TEST_F(PlayerWindowDay, AQueuePassesOverWhatCannotPlayAndTheEventPanelFollowsTheItem)
{
    const QString first = writeCallWithEvents("first.ogg", 1.5, { { 0.2, u"Ringing" }, { 0.4, u"Answered" } });
    const QString broken = writeFile("broken.ogg", "This is a text file, not a call.\n");
    // This file is not written at all: the queue has to pass over an entry that cannot be opened
    // as well as one that cannot be read as a call.
    const QString missing = dir.filePath(QStringLiteral("missing.ogg"));
    const QString last = writeCall("last.ogg", 1.5);
    QStringList queue;
    for (const QString& f : { first, broken, missing, last })
        queue.append(Locations::recordingUrl(f));
    // A precondition: with the list repeating, the queue would start over and not come to rest as
    // "Stopped".
    ASSERT_TRUE(window->action(QStringLiteral("repeatNone"))->isChecked());

    QStringList played;
    QStringList shownEvents;
    window->addRecordings({ first, broken, missing, last });
    ASSERT_TRUE(waitUntil([&] {
        // Adds a URL when it differs from the last one noted, so polling a playing item many times
        // records it once.
        if (window->isPlaying() && (played.isEmpty() || played.last() != window->currentUrl())) {
            played.append(window->currentUrl());
            shownEvents.append(QString::number(events()->events().size()));
        }
        // Two items played and then stopped. "Stopped" alone could also be seen before the first
        // item starts.
        return played.size() == 2 && window->stateText() == "Stopped";
    }, 15000)) << played.join(u' ').toStdString() << " " << window->stateText().toStdString();
    EXPECT_EQ(played, (QStringList { queue[0], queue[3] }));
    // It stays at the end of the list.
    settle(500);
    EXPECT_EQ(window->stateText(), "Stopped");
    EXPECT_EQ(window->currentUrl(), queue[3]);
    // Each passed over is marked with its reason.
    EXPECT_EQ(window->failureOf(queue[1]), "not an Ogg recording");
    // The wording depends on the system's file error, so it is enough that there is a reason.
    EXPECT_FALSE(window->failureOf(queue[2]).isEmpty());
    // The last one has no events: none of the first one's are left.
    EXPECT_TRUE(events()->events().isEmpty());
    EXPECT_EQ(events()->noteText(), "No events");

    // Stopped at the end, Page Down leaves the item and its place alone.
    type(Qt::Key_PageDown);
    // Time for a wrong jump back to the top of the list to show itself.
    settle(300);
    EXPECT_EQ(window->currentUrl(), queue[3]);

    // The first again, then taken off the list: its events go with it.
    emit child<QListWidget>("playlist")->itemActivated(entry(0));
    // Waits for the events as well, because they have to be present before their removal can be
    // tested.
    ASSERT_TRUE(waitUntil([&] { return window->isPlaying() && events()->events().size() == 2; }));
    EXPECT_EQ(events()->noteText(), "");
    auto* list = child<QListWidget>("playlist");
    // The selection is made anew so that the remove action takes the first row and nothing else.
    list->clearSelection();
    entry(0)->setSelected(true);
    window->action(QStringLiteral("remove"))->trigger();
    EXPECT_TRUE(events()->events().isEmpty());
    EXPECT_EQ(events()->noteText(), "No events");
}

TEST_F(PlayerWindowDay, PositionsAreKeptWhenARecordingIsLeftAndTheWindowsSettingsAcrossRuns)
{
    window->addRecordings(files);
    ASSERT_TRUE(waitUntil([&] { return window->isPlaying() && window->currentUrl() == urls[0]; }));
    host.call(QStringLiteral("seek"), { 8 });
    // The position to keep is the one the window has heard of, so the move to the next item waits
    // for it.
    ASSERT_TRUE(waitUntil([&] { return window->timeText().startsWith("0:00:08"); })) << window->timeText().toStdString();
    // Left for the next one and come back to in the same run.
    type(Qt::Key_PageDown);
    ASSERT_TRUE(waitUntil([&] { return window->isPlaying() && window->currentUrl() == urls[1]; }));
    QPushButton* resume = child<QPushButton>("resume");
    EXPECT_TRUE(resume->isHidden());
    type(Qt::Key_PageUp);
    ASSERT_TRUE(waitUntil([&] { return window->isPlaying() && window->currentUrl() == urls[0]; }));
    ASSERT_TRUE(resume->isVisible());
    EXPECT_TRUE(resume->text().startsWith("Resume at 0:00:08")) << resume->text().toStdString();
    // It stays while playback goes on from the start, and the key takes it.
    settle(1200);
    EXPECT_TRUE(resume->isVisible());
    type(Qt::Key_R, Qt::ControlModifier);
    EXPECT_GE(position(), 8000);
    EXPECT_TRUE(resume->isHidden());

    // What the reviewer set, kept for the next run.
    type(Qt::Key_BracketRight);
    type(Qt::Key_K);
    type(Qt::Key_Down, Qt::ControlModifier);
    child<QSlider>("legVolume1")->setValue(150);
    child<QCheckBox>("bothEars")->click();
    window->findChild<QAction*>(QStringLiteral("backStep2"))->trigger();
    auto* panels = child<QSplitter>("panels");
    // The window is resized before the panels are set, because a splitter shares out its space
    // again when its own size changes.
    window->resize(900, 600);
    settle(50);
    panels->setSizes({ 500, 400 });
    // Read back rather than assumed, since a splitter adjusts the sizes asked for to the room and
    // the minimum sizes it has.
    const QList<int> sizes = panels->sizes();
    window.reset();
    // The control outlives the window and would still hold the values set above. Resetting it
    // makes sure that the next window brings them back from the settings. This happens after the
    // window is gone, so that it cannot keep the reset values.
    host.call(QStringLiteral("setPlaybackRate"), { 1.0 });
    host.call(QStringLiteral("setSkipSilence"), { false });
    host.call(QStringLiteral("setVolume"), { 100 });
    host.call(QStringLiteral("setLegVolume"), { 1, 100 });
    host.call(QStringLiteral("setBothEars"), { false });

    window = std::make_unique<PlayerWindow>(host);
    window->show();
    settle(50);
    EXPECT_EQ(window->size(), QSize(900, 600));
    EXPECT_EQ(child<QSplitter>("panels")->sizes(), sizes);
    EXPECT_NEAR(rate(), 1.1, 1e-9);
    EXPECT_EQ(child<QLabel>("speed")->text(), "Speed 1.1×");
    EXPECT_TRUE(host.get(QStringLiteral("skipSilence")).value.toBool());
    EXPECT_TRUE(window->action(QStringLiteral("skipSilence"))->isChecked());
    // One Ctrl+Down takes 5 off the full 100.
    EXPECT_EQ(host.get(QStringLiteral("volume")).value.toInt(), 95);
    EXPECT_EQ(host.call(QStringLiteral("legVolume"), { 1 }).value.toInt(), 150);
    EXPECT_TRUE(host.get(QStringLiteral("bothEars")).value.toBool());
    // Mute is not kept: a silent leg the next day would pass for a fault.
    EXPECT_FALSE(child<QCheckBox>("mute0")->isChecked());
    // Left goes back by the step chosen.
    EXPECT_EQ(window->action(QStringLiteral("back"))->text(), "Back 2 s");
    window->addRecordings({ files[0] });
    ASSERT_TRUE(waitUntil([&] { return window->isPlaying(); }));
    key(Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return window->stateText() == "Paused"; }));
    // From 9 s, the chosen step of 2 s back ends at 7000 ms; the default step of 5 s would end at
    // 4000.
    call("seek", { 9 });
    settle(50);
    type(Qt::Key_Left);
    EXPECT_TRUE(waitUntil([&] { return position() == 7000; })) << position();
}

TEST_F(PlayerWindowDay, VolumesKeysAndTheStatusBarSayWhatHappened)
{
    window->addRecordings({ writeCallWithEvents("events.ogg", 14, { { 0.5, u"Ringing" }, { 1.0, u"Hold" } }) });
    ASSERT_TRUE(waitUntil([&] { return window->isPlaying() && events()->events().size() == 2; }));
    LegMixerPanel* mixer = window->mixer();
    QLabel* readout = window->findChild<QLabel*>(QStringLiteral("Master volume readout"));
    ASSERT_NE(readout, nullptr);
    EXPECT_EQ(readout->text(), "100%");
    // Two steps of 5 bring 100 to 90, and one step up then gives 95. The control, the readout and
    // the message have to agree.
    type(Qt::Key_Down, Qt::ControlModifier);
    type(Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(host.get(QStringLiteral("volume")).value.toInt(), 90);
    EXPECT_EQ(readout->text(), "90%");
    EXPECT_EQ(window->statusBar()->currentMessage(), "Volume 90%");
    type(Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(host.get(QStringLiteral("volume")).value.toInt(), 95);
    // A double-click puts a slider back to 100%.
    mixer->legVolume(0)->setValue(40);
    QTest::mouseDClick(mixer->legVolume(0), Qt::LeftButton);
    EXPECT_EQ(host.call(QStringLiteral("legVolume"), { 0 }).value.toInt(), 100);
    QTest::mouseDClick(mixer->masterVolume(), Qt::LeftButton);
    EXPECT_EQ(host.get(QStringLiteral("volume")).value.toInt(), 100);

    // The keys count legs from 1 and the control from 0, so key 1 is leg 0. The third row presses
    // key 1 again, which has to undo the first row.
    const struct {
        Qt::Key key;
        int leg;
        bool muted;
        const char* said;
    } mutes[] = {
        { Qt::Key_1, 0, true, "Leg 1 muted" },
        { Qt::Key_2, 1, true, "Leg 2 muted" },
        { Qt::Key_1, 0, false, "Leg 1 heard" },
    };
    for (const auto& m : mutes) {
        type(m.key);
        EXPECT_EQ(host.call(QStringLiteral("legMuted"), { m.leg }).value.toBool(), m.muted) << m.said;
        EXPECT_EQ(mixer->mute(m.leg)->isChecked(), m.muted) << m.said;
        EXPECT_EQ(window->statusBar()->currentMessage(), m.said);
    }

    // Paused, so that the position can be compared to the millisecond after the jump.
    key(Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return window->stateText() == "Paused"; }));
    window->eventNavigator()->jumpTo(7.25);
    EXPECT_EQ(position(), 7250);
    // The call lasts 14 s, so at 7.25 s there are 6.75 s left. The sign in front is the
    // typographic minus U+2212, not a hyphen.
    EXPECT_TRUE(waitUntil([&] { return child<QLabel>("remaining")->text() == "\u22120:00:06.750"; }))
        << child<QLabel>("remaining")->text().toStdString();
    type(Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(window->statusBar()->currentMessage(), "Copied 0:00:07.250");
    // Each press goes one mode further, starting from no repeat: first the list, then this
    // recording.
    type(Qt::Key_R, Qt::ShiftModifier);
    EXPECT_EQ(window->statusBar()->currentMessage(), "Repeat: Repeat the list");
    type(Qt::Key_R, Qt::ShiftModifier);
    EXPECT_EQ(window->statusBar()->currentMessage(), "Repeat: Repeat this recording");

    // Typed in lower case, it still finds "Hold". The note stays empty as long as something
    // matches.
    events()->setFilterText(QStringLiteral("hold"));
    EXPECT_EQ(events()->visibleCount(), 1);
    EXPECT_EQ(events()->noteText(), "");
    events()->setFilterText(QStringLiteral("transfer"));
    EXPECT_EQ(events()->visibleCount(), 0);
    EXPECT_EQ(events()->noteText(), "No event matches");
}

TEST_F(PlayerWindowDay, EveryControlIsNamedReachedWithTabAndTheSelectionHasKeys)
{
    window->addRecordings({ writeCallWithEvents("first.ogg", 14, { { 0.2, u"Hold" } }) });
    ASSERT_TRUE(waitUntil([&] { return window->isPlaying() && events()->events().size() == 1; }));
    key(Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return window->stateText() == "Paused"; }));

    // Every interactive widget shown: a name that says what it is for, and
    // Tab reaches it.
    QStringList names;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        // Buttons, sliders, line edits and item views count as interactive. Header views are item
        // views too, but belong to their list and are left out.
        const bool interactive = qobject_cast<QAbstractButton*>(w) || qobject_cast<QAbstractSlider*>(w)
            || qobject_cast<QLineEdit*>(w) || (qobject_cast<QAbstractItemView*>(w) && !qobject_cast<QHeaderView*>(w));
        // A line edit's own clear button is the line edit's.
        if (!interactive || !w->isVisible() || qobject_cast<QLineEdit*>(w->parentWidget()))
            continue;
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
        ASSERT_NE(a, nullptr);
        const QString name = a->text(QAccessible::Name);
        EXPECT_FALSE(name.isEmpty()) << w->metaObject()->className() << " " << w->objectName().toStdString();
        EXPECT_TRUE(w->focusPolicy() & Qt::TabFocus) << name.toStdString();
        EXPECT_TRUE(window->tabOrder().contains(w)) << name.toStdString();
        names.append(name);
    }
    for (const char* name : { "Mute Leg 1", "Mute Leg 2", "Solo Leg 1", "Solo Leg 2", "Volume Leg 1", "Volume Leg 2",
                              "Master volume", "Playlist", "Events", "Filter events", "Play", "Next" })
        EXPECT_TRUE(names.contains(QLatin1String(name))) << name;
    // The waveform comes from the control and is none of the widget kinds tested in the loop, so
    // it is checked here.
    EXPECT_TRUE(window->tabOrder().contains(host.widget()));
    EXPECT_TRUE(host.widget()->focusPolicy() & Qt::TabFocus);

    // Tab visits them in the window's order, the waveform after the transport.
    QList<QWidget*> order;
    // Tab passes over hidden widgets, so they are left out of the expected order.
    for (QWidget* w : window->tabOrder()) {
        if (w->isVisible())
            order.append(w);
    }
    order.first()->setFocus(Qt::TabFocusReason);
    QList<QWidget*> visited { QApplication::focusWidget() };
    // One Tab fewer than there are widgets, because the first one got its focus directly. One more
    // could wrap around to the start.
    for (qsizetype i = 1; i < order.size(); ++i) {
        type(Qt::Key_Tab);
        visited.append(QApplication::focusWidget());
    }
    EXPECT_EQ(visited, order);

    // The status bar reads as it shows.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(child<QLabel>("state"))->text(QAccessible::Name), "Paused");

    // The rows read as text, state and time.
    EXPECT_EQ(entry(0)->data(Qt::AccessibleTextRole).toString(), "first.ogg, playing");
    // The event's time is its offset in the recording, so 0.2 s reads 0:00:00.200.
    EXPECT_EQ(events()->list()->topLevelItem(0)->data(0, Qt::AccessibleTextRole).toString(), "Hold, 0:00:00.200");

    // I and O at the play position, Shift+Right and Shift+Left extend.
    host.widget()->setFocus(Qt::TabFocusReason);
    window->eventNavigator()->jumpTo(2.0);
    type(Qt::Key_I);
    window->eventNavigator()->jumpTo(4.5);
    type(Qt::Key_O);
    const auto selection = [&] {
        // The method hands its result back through its two arguments: the zeros are places to
        // fill, and the start and the end are read from r.arguments.
        const ControlHost::Result r = host.call(QStringLiteral("selection"), { 0.0, 0.0 });
        return std::pair(r.arguments.value(0).toDouble(), r.arguments.value(1).toDouble());
    };
    EXPECT_EQ(selection(), std::pair(2.0, 4.5));
    // Shift+Right moves the end one second later, from 4.5 to 5.5. Shift+Left moves the start one
    // second earlier, from 2.0 to 1.0, and leaves the end alone.
    type(Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(selection(), std::pair(2.0, 5.5));
    type(Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(selection(), std::pair(1.0, 5.5));
    EXPECT_EQ(window->statusBar()->currentMessage(), "Selection 0:00:01.000 to 0:00:05.500");
    // The keys do not seek.
    EXPECT_EQ(position(), 4500);
    type(Qt::Key_L);
    EXPECT_TRUE(host.get(QStringLiteral("looping")).value.toBool());
}

// Texts from a recording are shown as they are, never as markup: an
// event's text that looks like HTML reaches no rich-text engine.
TEST_F(PlayerWindowDay, TextsFromARecordingAreShownAsPlainText)
{
    const QString markup = QStringLiteral("<img src=\"/dev/stdin\"><b>Hold</b>");
    // Twelve times 28 characters make 336, far more than the status bar gives to an event.
    const QString longText = QStringLiteral("Transferred to the queue of ").repeated(12);
    window->addRecordings({ writeCallWithEvents("markup.ogg", 14,
                                                { { 0.2, markup.toStdU16String() }, { 1.2, longText.toStdU16String() } }) });
    ASSERT_TRUE(waitUntil([&] { return window->isPlaying() && events()->events().size() == 2; }));
    QLabel* current = child<QLabel>("currentEvent");
    // The first event shows from 0.2 s until the second takes over at 1.2 s, so there is about a
    // second in which to catch it.
    ASSERT_TRUE(waitUntil([&] { return current->text().startsWith(markup); })) << current->text().toStdString();
    EXPECT_EQ(current->textFormat(), Qt::PlainText);
    const QString tip = events()->list()->topLevelItem(0)->toolTip(1);
    // Qt shows a tooltip that looks like markup as rich text. The text therefore has to arrive
    // escaped, with &lt; in place of the bracket.
    EXPECT_FALSE(tip.contains(u'<' + QStringLiteral("img"))) << tip.toStdString();
    EXPECT_TRUE(tip.contains(markup.toHtmlEscaped())) << tip.toStdString();
    EXPECT_TRUE(current->toolTip().contains(markup.toHtmlEscaped())) << current->toolTip().toStdString();
    // A long one is cut short in the status bar rather than widening the
    // window, and read out whole.
    ASSERT_TRUE(waitUntil([&] { return current->text().endsWith(" @ 0:01.200"); })) << current->text().toStdString();
    // The limit holds for the event's text; the time after it comes on top, with 10 pixels to
    // spare for the label's own margins.
    EXPECT_LE(current->sizeHint().width(),
              EventNavigator::MaxEventTextWidth + current->fontMetrics().horizontalAdvance(" @ 0:01.200") + 10);
    // The accessible name carries the whole text, so a screen reader reads what the shortened
    // label leaves out.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(current)->text(QAccessible::Name), longText + " @ 0:01.200");
    // Covers the other labels of the status bar as well, since a label left at Qt's automatic
    // format would guess at markup.
    for (QLabel* label : window->statusBar()->findChildren<QLabel*>())
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
}

// The volumes bar offers only the legs a recording has.
TEST_F(PlayerWindowReview, AMonoCallShowsNoSecondLegsControls)
{
    const QString sample = QFileInfo(QStringLiteral(SONATRIX_PROGRAM)).dir().filePath(QStringLiteral("sample.ogg"));
    const QString mono = writeCall("mono.ogg", 12);
    // Both widgets exist from the start and are hidden or shown to suit the recording, so one
    // lookup serves for the whole test.
    auto* secondMute = window->findChild<QCheckBox*>(QStringLiteral("mute1"));
    auto* secondVolume = window->findChild<QSlider*>(QStringLiteral("legVolume1"));
    ASSERT_NE(secondMute, nullptr);
    ASSERT_NE(secondVolume, nullptr);
    window->addRecordings({ mono, sample });
    ASSERT_TRUE(waitUntil([&] { return window->isPlaying(); }));
    // The number of legs is known once the recording is read, so the controls change some time
    // after it was added.
    ASSERT_TRUE(waitUntil([&] { return secondMute->isHidden(); }));
    EXPECT_TRUE(secondVolume->isHidden());
    EXPECT_FALSE(window->findChild<QCheckBox*>(QStringLiteral("mute0"))->isHidden());
    // The sample is already in the list; adding it with true switches to it, and its second leg
    // has to bring the hidden controls back.
    window->addRecordings({ sample }, true);
    ASSERT_TRUE(waitUntil([&] { return !secondMute->isHidden(); }));
    EXPECT_FALSE(secondVolume->isHidden());
}
