// The words panel in the player window over the real control library,
// offscreen: a transcript handed to the control shows as lines, a click
// on a word seeks to it, the search box steps through the hits, and the
// line being heard is the one highlighted.

#include "app/console/Locations.h"
#include "app/host/ControlHost.h"
#include "app/window/PlayerWindow.h"
#include "app/window/TranscriptView.h"
#include "app/window/WordsPanel.h"
#include "control/SonatrixIds.h"
#include "tests/app/TemporarySettings.h"
#include "tests/reader/Wait.h"
#include "tools/RecordingWriter.h"
#include "tools/SignalGenerator.h"
#include "tools/ULawStreamEncoder.h"

#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace {

constexpr char transcript[] = R"({"legs":[
  {"leg":0,"words":[{"word":"hello","start":0.5,"end":0.9},{"word":"I","start":1.0,"end":1.1},
                    {"word":"want","start":1.2,"end":1.5},{"word":"to","start":1.55,"end":1.6},
                    {"word":"cancel","start":1.7,"end":2.2},{"word":"cancel","start":9.125,"end":9.5}]},
  {"leg":1,"words":[{"word":"certainly","start":4.0,"end":4.6},{"word":"отменить","start":4.7,"end":5.3},
                    {"word":"Cancel?","start":6.25,"end":6.8}]}]})";

class WordsPanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        useTemporarySettings();
        ASSERT_TRUE(host.load(QStringLiteral(SONATRIX_LIBRARY_PATH))) << host.errorString().toStdString();
        ASSERT_TRUE(host.create(sonatrixClassId)) << host.errorString().toStdString();
        window = std::make_unique<PlayerWindow>(host);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        panel = window->findChild<WordsPanel*>();
        ASSERT_NE(panel, nullptr);

        rec::RecordingWriter writer;
        writer.add(rec::ULawStreamEncoder().encode(rec::SignalGenerator::sine(440, 14.0)));
        const QString path = dir.filePath(QStringLiteral("call.ogg"));
        writer.writeFile(path.toStdString());
        window->addRecordings({ path });
        ASSERT_TRUE(waitUntil([&] { return window->isPlaying(); }));
        QTest::keyClick(window.get(), Qt::Key_Space);
        ASSERT_TRUE(waitUntil([&] { return window->stateText() == "Paused"; }));
    }

    void TearDown() override
    {
        window.reset();
        host.releaseControl();
    }

    QString write(const char* name, const QByteArray& text)
    {
        QFile f(dir.filePath(QLatin1String(name)));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        return f.fileName();
    }
    // With SONATRIX_SCREENSHOTS set to a directory, the window as it looks.
    void shoot(const char* name)
    {
        const QString shots = qEnvironmentVariable("SONATRIX_SCREENSHOTS");
        if (!shots.isEmpty())
            window->grab().save(shots + u'/' + QLatin1String(name) + QStringLiteral(".png"));
    }
    int position() { return host.get(QStringLiteral("position")).value.toInt(); }
    // The centre of the `n`th (from 0) place `word` is written in the view.
    QPoint wordPoint(const QString& word, int n = 0)
    {
        TranscriptView* view = panel->view();
        QTextCursor found;
        for (int i = 0; i <= n; ++i)
            found = view->document()->find(word, found, QTextDocument::FindWholeWords);
        EXPECT_FALSE(found.isNull()) << word.toStdString();
        QTextCursor inside(view->document());
        inside.setPosition(found.selectionStart() + 1);
        view->setTextCursor(inside);
        view->ensureCursorVisible();
        return view->cursorRect(inside).center();
    }

    QTemporaryDir dir;
    ControlHost host;
    std::unique_ptr<PlayerWindow> window;
    WordsPanel* panel = nullptr;
};

TEST_F(WordsPanelTest, ALoadedTranscriptShowsAsLinesAndAClickOnAWordSeeksToItsStart)
{
    panel->loadTranscript(write("words.json", transcript));
    // Leg 1's phrase, leg 2's, leg 1's last word after a long pause.
    const std::vector<TranscriptView::Line>& lines = panel->view()->lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].words.size(), 5u);
    EXPECT_EQ(lines[1].leg, 1);
    // Its time and leg apart from the words by no-break spaces.
    EXPECT_EQ(panel->view()->document()->findBlockByNumber(1).text().replace(QChar(0xa0), u' ').trimmed(),
              QStringLiteral("0:04.0  Leg 2  certainly отменить Cancel?"));

    for (const auto& [word, n, start] : { std::tuple { "отменить", 0, 4700 }, { "cancel", 2, 9125 }, { "want", 0, 1200 } }) {
        const int startMs = start; // a lambda cannot capture a structured binding (clang 14)
        QTest::mouseClick(panel->view()->viewport(), Qt::LeftButton, {}, wordPoint(QString::fromUtf8(word), n));
        ASSERT_TRUE(waitUntil([&] { return std::abs(position() - startMs) <= 50; })) << word << " at " << position();
        // The line heard is the clicked word's.
        ASSERT_TRUE(waitUntil([&] {
            const int line = panel->view()->currentLine();
            return line >= 0 && lines[size_t(line)].start <= startMs / 1000.0 + 1e-9
                && (size_t(line) + 1 == lines.size() || lines[size_t(line) + 1].start > startMs / 1000.0);
        })) << word << ": line " << panel->view()->currentLine();
    }
    shoot("words-transcript");
}

TEST_F(WordsPanelTest, EnterAndShiftEnterStepThroughTheHitsByTimeRoundTheEnds)
{
    panel->loadTranscript(write("words.json", transcript));
    QLineEdit* box = panel->searchBox();
    box->setFocus();
    QTest::keyClicks(box, "cancel");
    // From the play position (the start): each hit in time order, legs
    // merged, then round to the first; Shift+Enter back round the start.
    for (const auto& [modifiers, at] : { std::pair { Qt::NoModifier, 1700 }, { Qt::NoModifier, 6250 },
                                         { Qt::NoModifier, 9125 }, { Qt::NoModifier, 1700 },
                                         { Qt::ShiftModifier, 9125 }, { Qt::ShiftModifier, 6250 } }) {
        const int ms = at; // a lambda cannot capture a structured binding (clang 14)
        QTest::keyClick(box, Qt::Key_Return, modifiers);
        EXPECT_TRUE(waitUntil([&] { return position() == ms; })) << ms << " but at " << position();
    }
    shoot("words-search");
    // The hit gone to is the waveform's selection.
    const ControlHost::Result selection = host.call(QStringLiteral("selection"), { 0.0, 0.0 });
    ASSERT_TRUE(selection.ok());
    EXPECT_EQ(selection.arguments, (QVariantList { 6.25, 6.8 }));
    EXPECT_EQ(panel->hitList()->count(), 3);
    EXPECT_EQ(panel->hitList()->currentRow(), 1);
    EXPECT_EQ(panel->hitList()->item(1)->text(), "0:06.2  Leg 2  Cancel?");

    // A new query is searched anew; one without hits says so and goes nowhere.
    box->selectAll();
    QTest::keyClicks(box, "refund");
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(panel->hitList()->count(), 1);
    EXPECT_EQ(panel->hitList()->item(0)->text(), "No hits for \"refund\"");
    settle(100);
    EXPECT_EQ(position(), 6250);
}

// What the waveform shows of the search's marks: how many columns hold a
// hit's yellow, and the first column of the current hit's vermilion.
struct Marks {
    int hitColumns = 0;
    int currentFrom = -1;
};

Marks marksOn(QWidget* waveform)
{
    const QImage image = waveform->grab().toImage();
    Marks marks;
    for (int x = 0; x < image.width(); ++x) {
        bool hit = false;
        bool current = false;
        for (int y = 0; y < image.height(); ++y) {
            const QColor c = image.pixelColor(x, y);
            hit = hit || (std::abs(c.red() - c.green()) < 25 && c.blue() < c.green() - 60);
            current = current || (c.red() > c.green() + 35 && c.green() > c.blue() + 25);
        }
        marks.hitColumns += hit;
        if (current && marks.currentFrom < 0)
            marks.currentFrom = x;
    }
    return marks;
}

TEST_F(WordsPanelTest, EveryHitIsMarkedOnTheWaveformTheCurrentOneApartUntilTheSearchIsCleared)
{
    panel->loadTranscript(write("words.json", transcript));
    QWidget* waveform = host.widget();
    ASSERT_NE(waveform, nullptr);
    EXPECT_EQ(marksOn(waveform).hitColumns, 0);
    EXPECT_EQ(marksOn(waveform).currentFrom, -1);

    QLineEdit* box = panel->searchBox();
    box->setFocus();
    QTest::keyClicks(box, "cancel");
    // Typed, not yet searched: nothing marked.
    EXPECT_EQ(marksOn(waveform).hitColumns, 0);
    QTest::keyClick(box, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return position() == 1700; }));
    const Marks first = marksOn(waveform);
    EXPECT_GT(first.hitColumns, 0);
    EXPECT_GE(first.currentFrom, 0);
    shoot("words-marks");

    // The next hit is the current one: its mark moves right.
    QTest::keyClick(box, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return position() == 6250; }));
    const Marks second = marksOn(waveform);
    EXPECT_GT(second.currentFrom, first.currentFrom);
    EXPECT_GT(second.hitColumns, 0);

    // Cleared with the search; a query without hits marks nothing.
    box->clear();
    shoot("words-cleared");
    EXPECT_EQ(marksOn(waveform).hitColumns, 0);
    EXPECT_EQ(marksOn(waveform).currentFrom, -1);
    QTest::keyClicks(box, "refund");
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(marksOn(waveform).hitColumns, 0);
}

TEST_F(WordsPanelTest, ABadTranscriptIsRefusedWithItsReasonAndTheWordsShownStay)
{
    panel->loadTranscript(write("words.json", transcript));
    panel->loadTranscript(write("bad.json", R"({"legs":[{"leg":0,"words":[{"word":"x","start":3,"end":2}]}]})"));
    EXPECT_EQ(panel->view()->lines().size(), 3u);
    ASSERT_TRUE(waitUntil([&] { return window->statusBar()->currentMessage().startsWith("transcript refused: "); }))
        << window->statusBar()->currentMessage().toStdString();
}

} // namespace
