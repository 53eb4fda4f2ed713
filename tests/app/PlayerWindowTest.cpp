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
#include <QFile>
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
