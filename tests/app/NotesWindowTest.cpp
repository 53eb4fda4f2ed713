// Notes in the player window over the real control library, offscreen: the
// keys that write them, the list that shows them, and the settings that
// keep them with the call for the next window.

#include "app/console/Locations.h"
#include "app/host/ControlHost.h"
#include "app/window/CallCopies.h"
#include "app/window/NoteEditor.h"
#include "app/window/NoteStore.h"
#include "app/window/NotesList.h"
#include "app/window/NotesPanel.h"
#include "app/window/PlayerWindow.h"
#include "app/window/SelectionBar.h"
#include "control/SonatrixIds.h"
#include "recording/NoteColours.h"
#include "recording/NoteFormats.h"
#include "tests/app/TemporarySettings.h"
#include "tests/app/QtPrinters.h"
#include "tests/reader/Wait.h"
#include "tools/RecordingWriter.h"
#include "tools/SignalGenerator.h"
#include "tools/ULawStreamEncoder.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

class NotesWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The window keeps notes in the settings: not the user's.
        useTemporarySettings();
        QSettings().remove(QStringLiteral("notes"));
        rec::RecordingWriter writer;
        writer.add(rec::ULawStreamEncoder().encode(rec::SignalGenerator::sine(440, 14.0)));
        file = dir.filePath(QStringLiteral("call.ogg"));
        writer.writeFile(file.toStdString());
        url = Locations::recordingUrl(file);
        ASSERT_TRUE(host.load(QStringLiteral(SONATRIX_LIBRARY_PATH))) << host.errorString().toStdString();
        openWindow();
    }

    void TearDown() override
    {
        closeWindow();
        QSettings().remove(QStringLiteral("notes"));
    }

    // A new control and window on the call, as when the program starts again.
    void openWindow()
    {
        ASSERT_TRUE(host.create(sonatrixClassId)) << host.errorString().toStdString();
        window = std::make_unique<PlayerWindow>(host);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        panel = window->findChild<NotesPanel*>();
        ASSERT_NE(panel, nullptr);
        window->addRecordings({ file });
        ASSERT_TRUE(waitUntil([&] { return window->isPlaying() && position() > 500; }));
    }

    void closeWindow()
    {
        if (window)
            window->close();
        window.reset();
        host.releaseControl();
    }

    int position() { return host.get(QStringLiteral("position")).value.toInt(); }
    QList<Note> notes()
    {
        QString error;
        const std::optional<QList<Note>> n = NoteFormats::fromJson(host.get(QStringLiteral("notes")).value.toString().toUtf8(), &error);
        EXPECT_TRUE(n) << error.toStdString();
        return n.value_or(QList<Note>());
    }
    QStringList listed()
    {
        QStringList rows;
        QTreeWidget* list = panel->list();
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            rows.append(list->topLevelItem(i)->text(2));
        return rows;
    }
    // M, the text typed (its ASCII part as keys), then Enter or Escape.
    void writeNote(const QString& typed, Qt::Key end = Qt::Key_Return, const QString& pasted = {})
    {
        QTest::keyClick(window.get(), Qt::Key_M);
        ASSERT_TRUE(panel->editor()->isVisible());
        QLineEdit* text = panel->editor()->textField();
        // The window hands a text field's focus back to the waveform unless
        // it was asked for: the editor's is, and keeps it.
        settle(20);
        ASSERT_TRUE(text->hasFocus());
        QTest::keyClicks(text, typed);
        text->insert(pasted);
        // Through the window, as the keyboard gives it: to whichever widget
        // has the focus once the window's shortcuts have seen the key.
        QTest::keyClick(window->windowHandle(), end);
        EXPECT_FALSE(panel->editor()->isVisible());
    }
    // M, the text, Tab to the tag field, the tag typed and then pasted (as
    // the field takes them), and Enter from the tag field.
    void writeTagged(const QString& text, const QString& typed, const QString& pasted = {})
    {
        QTest::keyClick(window.get(), Qt::Key_M);
        NoteEditor* editor = panel->editor();
        settle(20);
        ASSERT_TRUE(editor->textField()->hasFocus());
        QTest::keyClicks(editor->textField(), text);
        QTest::keyClick(editor->textField(), Qt::Key_Tab);
        ASSERT_TRUE(editor->tagField()->hasFocus()) << "Tab goes from the text to the tag";
        QTest::keyClicks(editor->tagField(), typed);
        editor->tagField()->lineEdit()->insert(pasted);
        QTest::keyClick(window->windowHandle(), Qt::Key_Return);
        EXPECT_FALSE(editor->isVisible());
    }
    void shoot(const char* name)
    {
        const QString to = qEnvironmentVariable("SONATRIX_SCREENSHOTS");
        if (!to.isEmpty())
            window->grab().save(to + u'/' + QLatin1String(name) + QStringLiteral(".png"));
    }

    QTemporaryDir dir;
    QString file;
    QString url;
    ControlHost host;
    std::unique_ptr<PlayerWindow> window;
    NotesPanel* panel = nullptr;
};

TEST_F(NotesWindowTest, TypedNoteIsListedKeptAndBackInTheNextWindow)
{
    // Escape drops the text; the keys typed into the editor (m, i, o,
    // space) are text, not the window's commands.
    writeNote(QStringLiteral("dropped"), Qt::Key_Escape);
    settle(100);
    EXPECT_TRUE(notes().isEmpty());
    const int at = position();
    writeNote(QStringLiteral("caller not verified, mio"), Qt::Key_Return, QStringLiteral(" ü"));
    ASSERT_TRUE(waitUntil([&] { return listed().size() == 1; }));
    EXPECT_TRUE(window->isPlaying());
    EXPECT_EQ(listed(), QStringList { QStringLiteral("caller not verified, mio ü") });
    const QList<Note> written = notes();
    ASSERT_EQ(written.size(), 1);
    EXPECT_TRUE(written[0].isPoint());
    EXPECT_NEAR(double(written[0].fromMs), double(at), 1000.0);
    EXPECT_EQ(written[0].text, QStringLiteral("caller not verified, mio ü"));
    shoot("note-added");

    closeWindow();
    openWindow();
    ASSERT_TRUE(waitUntil([&] { return listed().size() == 1; }));
    EXPECT_EQ(notes(), written);
    // Setting the kept notes is no change to take back.
    QTest::keyClick(window.get(), Qt::Key_Z, Qt::ControlModifier);
    settle(100);
    EXPECT_EQ(notes(), written);
}

TEST_F(NotesWindowTest, DeleteRemovesTheNoteAndUndoBringsItBack)
{
    writeNote(QStringLiteral("first"));
    writeNote(QStringLiteral("second"));
    ASSERT_TRUE(waitUntil([&] { return listed().size() == 2; }));
    QTreeWidget* list = panel->list();
    list->setFocus();
    list->setCurrentItem(list->topLevelItem(0));
    // Delete is also the playlist's key: in the notes list it is the note's,
    // and the recording stays listed.
    QTest::keyClick(list, Qt::Key_Delete);
    ASSERT_TRUE(waitUntil([&] { return listed() == QStringList { QStringLiteral("second") }; }));
    EXPECT_EQ(window->playlistUrls(), QStringList { url });
    EXPECT_EQ(notes().size(), 1);
    EXPECT_FALSE(NoteStore::load(url).contains(QStringLiteral("first")));

    QTest::keyClick(window.get(), Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return listed().size() == 2; }));
    EXPECT_EQ(listed(), (QStringList { QStringLiteral("first"), QStringLiteral("second") }));
    EXPECT_TRUE(NoteStore::load(url).contains(QStringLiteral("first")));

    // F2 edits the chosen note's text in place.
    list->setCurrentItem(list->topLevelItem(1));
    QTest::keyClick(list, Qt::Key_F2);
    ASSERT_TRUE(panel->editor()->textField()->hasFocus());
    QTest::keyClicks(panel->editor()->textField(), QStringLiteral("changed"));
    QTest::keyClick(panel->editor()->textField(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return listed().contains(QStringLiteral("changed")); }));
    EXPECT_EQ(notes().size(), 2);
}

TEST_F(NotesWindowTest, ATagTypedBesideTheTextIsKeptAsTheListTakesTags)
{
    const struct {
        const char* typed;
        const char* pasted;
        const char* kept;
        const char* fault;
    } rows[] = {
        { "compliance", "", "compliance", "a tag typed did not reach the notes" },
        { "needs review", "", "needsreview", "a space made the tag two words" },
        { "", "  escalate  ", "escalate", "the spaces around a pasted tag were kept" },
        { "card", "/pin", "card", "a pasted character no tag has was taken" },
        { "abcdefghijklmnopqrstuvwxyz0123456789", "", "abcdefghijklmnopqrstuvwxyz012345", "a tag past its length was taken" },
    };
    for (const auto& r : rows)
        writeTagged(QLatin1String(r.fault), QLatin1String(r.typed), QLatin1String(r.pasted));
    ASSERT_TRUE(waitUntil([&] { return listed().size() == int(std::size(rows)); }));
    QList<Note> written = notes();
    for (const auto& r : rows) {
        const auto n = std::find_if(written.begin(), written.end(),
                                    [&](const Note& w) { return w.text == QLatin1String(r.fault); });
        ASSERT_NE(n, written.end()) << r.fault;
        EXPECT_EQ(n->tag, QLatin1String(r.kept)) << r.fault;
    }
    // The list shows each tag beside the colour its notes are drawn in.
    NotesList* list = panel->list();
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* row = list->topLevelItem(i);
        EXPECT_EQ(row->data(NotesList::TagColumn, Qt::DecorationRole).value<QColor>(),
                  QColor(NoteColours::forTag(row->text(NotesList::TagColumn))));
    }

    // What the field cannot be typed into it is refused when kept: the
    // editor stays, with the reason, and the notes are as they were.
    QTest::keyClick(window.get(), Qt::Key_M);
    panel->editor()->tagField()->setEditText(QStringLiteral("two words"));
    QTest::keyClick(panel->editor()->textField(), Qt::Key_Return);
    EXPECT_TRUE(panel->editor()->isVisible());
    settle(100);
    EXPECT_EQ(notes(), written);
    QTest::keyClick(panel->editor()->tagField(), Qt::Key_Escape);
    EXPECT_FALSE(panel->editor()->isVisible());

    // The editor offers the call's tags, then the usual ones.
    QTest::keyClick(window.get(), Qt::Key_M);
    QStringList offered;
    for (int i = 0; i < panel->editor()->tagField()->count(); ++i)
        offered.append(panel->editor()->tagField()->itemText(i));
    EXPECT_EQ(offered, (QStringList { "abcdefghijklmnopqrstuvwxyz012345", "card", "compliance", "escalate",
                                      "needsreview", "coaching" }));
    QTest::keyClick(panel->editor()->textField(), Qt::Key_Escape);
}

TEST_F(NotesWindowTest, ATagChangedIsOneUndoAndTheFilterShowsOneTagsNotes)
{
    writeTagged(QStringLiteral("card number"), QStringLiteral("compliance"));
    writeTagged(QStringLiteral("calm voice"), QStringLiteral("coaching"));
    writeNote(QStringLiteral("untagged"));
    ASSERT_TRUE(waitUntil([&] { return listed().size() == 3; }));
    const QList<Note> before = notes();

    // F2 on the first note: its text and tag changed together.
    NotesList* list = panel->list();
    list->setFocus();
    list->setCurrentItem(list->topLevelItem(0));
    QTest::keyClick(list, Qt::Key_F2);
    NoteEditor* editor = panel->editor();
    EXPECT_EQ(editor->tag(), QStringLiteral("compliance"));
    QTest::keyClicks(editor->textField(), QStringLiteral("card number read out"));
    editor->tagField()->lineEdit()->selectAll();
    QTest::keyClicks(editor->tagField(), QStringLiteral("escalate"));
    shoot("note-tag-editor");
    QTest::keyClick(editor->tagField(), Qt::Key_Enter);
    ASSERT_TRUE(waitUntil([&] { return listed().contains(QStringLiteral("card number read out")); }));
    const QList<Note> changed = notes();
    ASSERT_EQ(changed.size(), 3);
    EXPECT_EQ(changed[0].id, before[0].id);
    EXPECT_EQ(changed[0].tag, QStringLiteral("escalate"));
    EXPECT_EQ(list->topLevelItem(0)->text(NotesList::TagColumn), QStringLiteral("escalate"));
    EXPECT_TRUE(NoteStore::load(url).contains(QStringLiteral("escalate")));

    // The filter offers the tags the notes have, and shows one tag's notes.
    QComboBox* filter = panel->tagFilter();
    QStringList choices;
    for (int i = 0; i < filter->count(); ++i)
        choices.append(filter->itemText(i));
    EXPECT_EQ(choices, (QStringList { "All tags", "coaching", "escalate" }));
    shoot("notes-tagged");
    filter->setCurrentIndex(filter->findText(QStringLiteral("coaching")));
    EXPECT_EQ(listed(), QStringList { QStringLiteral("calm voice") });
    shoot("notes-filtered");

    // One Ctrl+Z takes the text and the tag back; the tag's notes are gone
    // from the list the filter shows, and so the filter lets go of it.
    filter->setCurrentIndex(filter->findText(QStringLiteral("escalate")));
    EXPECT_EQ(listed(), QStringList { QStringLiteral("card number read out") });
    QTest::keyClick(window.get(), Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return notes() == before; }));
    ASSERT_TRUE(waitUntil([&] { return listed().size() == 3; }));
    EXPECT_EQ(filter->currentText(), QStringLiteral("All tags"));
    EXPECT_FALSE(NoteStore::load(url).contains(QStringLiteral("escalate")));

    // A note written while the filter would hide it is shown with the rest.
    filter->setCurrentIndex(filter->findText(QStringLiteral("coaching")));
    ASSERT_EQ(listed().size(), 1);
    writeNote(QStringLiteral("another"));
    ASSERT_TRUE(waitUntil([&] { return listed().size() == 4; }));
    EXPECT_EQ(filter->currentText(), QStringLiteral("All tags"));
}

TEST_F(NotesWindowTest, SelectionBoundsAreSetByKeysOrTypedAndNotedByM)
{
    SelectionBar* bar = panel->selectionBar();
    QTest::keyClick(window.get(), Qt::Key_I);
    // A start alone waits for its end.
    EXPECT_FALSE(bar->fromField()->text().isEmpty());
    double from = 0;
    double to = 0;
    EXPECT_FALSE(bar->span(&from, &to));
    const int started = position();
    ASSERT_TRUE(waitUntil([&] { return position() > started + 300; }));
    QTest::keyClick(window.get(), Qt::Key_O);
    ASSERT_TRUE(bar->span(&from, &to));
    EXPECT_LT(from, to);

    // Typed bounds, and a span typed backwards refused with the selection
    // left as it was.
    const auto type = [&](QLineEdit* field, const char* text) {
        // As a click gives it: the window leaves such a focus where it is.
        field->setFocus(Qt::MouseFocusReason);
        field->selectAll();
        QTest::keyClicks(field, QLatin1String(text));
        QTest::keyClick(field, Qt::Key_Return);
    };
    type(bar->toField(), "0:00:07.500");
    type(bar->fromField(), "2");
    ASSERT_TRUE(bar->span(&from, &to));
    EXPECT_DOUBLE_EQ(from, 2.0);
    EXPECT_DOUBLE_EQ(to, 7.5);
    EXPECT_EQ(bar->fromField()->text(), QStringLiteral("0:00:02.000"));
    type(bar->fromField(), "0:00:09");
    EXPECT_FALSE(bar->problem().isEmpty());
    ASSERT_TRUE(bar->span(&from, &to));
    EXPECT_DOUBLE_EQ(from, 2.0);

    window->setFocus();
    writeNote(QStringLiteral("card number read out"));
    ASSERT_TRUE(waitUntil([&] { return listed().size() == 1; }));
    const QList<Note> written = notes();
    ASSERT_EQ(written.size(), 1);
    EXPECT_EQ(written[0].fromMs, 2000);
    EXPECT_EQ(written[0].toMs, 7500);
}

TEST_F(NotesWindowTest, ExportWritesJsonOrWebVttAndABadImportChangesNothing)
{
    writeNote(QStringLiteral("kept"));
    ASSERT_TRUE(waitUntil([&] { return listed().size() == 1; }));
    const QList<Note> written = notes();
    QString error;
    const QString json = dir.filePath(QStringLiteral("notes.json"));
    ASSERT_TRUE(panel->exportTo(json, &error)) << error.toStdString();
    const QString vtt = dir.filePath(QStringLiteral("notes.vtt"));
    ASSERT_TRUE(panel->exportTo(vtt, &error)) << error.toStdString();
    QFile cues(vtt);
    ASSERT_TRUE(cues.open(QIODevice::ReadOnly));
    EXPECT_TRUE(cues.readAll().startsWith("WEBVTT"));

    const struct {
        const char* content;
        const char* fault; // what a bad file must not do
    } bad[] = {
        { "not json", "a file that is not JSON replaced the notes" },
        { "[{\"from\": \"x\"}]", "a note without a number for its time was taken" },
        { "[{\"from\": 5, \"to\": 3}]", "a span typed backwards was taken" },
    };
    for (const auto& b : bad) {
        const QString path = dir.filePath(QStringLiteral("bad.json"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(b.content);
        f.close();
        error.clear();
        EXPECT_FALSE(panel->importFrom(path, &error)) << b.fault;
        EXPECT_FALSE(error.isEmpty()) << b.fault;
        EXPECT_EQ(notes(), written) << b.fault;
    }
    EXPECT_FALSE(panel->importFrom(dir.filePath(QStringLiteral("missing.json")), &error));

    // The exported JSON reads back as it was, after the notes are gone.
    QTreeWidget* list = panel->list();
    list->setFocus();
    list->setCurrentItem(list->topLevelItem(0));
    QTest::keyClick(list, Qt::Key_Delete);
    ASSERT_TRUE(waitUntil([&] { return listed().isEmpty(); }));
    ASSERT_TRUE(panel->importFrom(json, &error)) << error.toStdString();
    EXPECT_EQ(notes(), written);
    EXPECT_EQ(listed(), QStringList { QStringLiteral("kept") });
}

} // namespace

namespace {

// The frames of a 16-bit WAV as written by export.
std::vector<int16_t> wavFrames(const QString& path, int* channels)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray all = f.readAll();
    if (all.size() < 44)
        return {};
    *channels = int(uint8_t(all[22]));
    std::vector<int16_t> out(size_t(all.size() - 44) / 2);
    std::memcpy(out.data(), all.constData() + 44, out.size() * 2);
    return out;
}

} // namespace

// The window keeps part of a call: the selection as a clip with its notes
// from the clip's start, and a copy with the spans of one tag's notes
// silenced, both written by the program's own export.
TEST_F(NotesWindowTest, TheSelectionSavesAsAClipAndATagsSpansAsARedactedCopy)
{
    const QString json = QStringLiteral(
        R"([{"id":1,"from":3.0,"to":4.0,"text":"card number","tag":"card"},{"id":2,"from":5.5,"to":5.5,"text":"agent"}])");
    host.put(QStringLiteral("notes"), json);
    host.call(QStringLiteral("setSelection"), { 2.0, 7.5 });
    CallCopies* copies = panel->copies();
    copies->setProgram(QStringLiteral(SONATRIX_PROGRAM));
    QSignalSpy done(copies, &CallCopies::finished);

    QString error;
    const QString clip = dir.filePath(QStringLiteral("clip.wav"));
    ASSERT_TRUE(panel->saveSelectionTo(clip, &error)) << error.toStdString();
    ASSERT_TRUE(done.wait(30000));
    ASSERT_TRUE(done.last().at(0).toBool()) << done.last().at(1).toString().toStdString();
    int channels = 0;
    EXPECT_EQ(wavFrames(clip, &channels).size(), 44000u);
    QFile notesFile(dir.filePath(QStringLiteral("clip.notes.json")));
    ASSERT_TRUE(notesFile.open(QIODevice::ReadOnly));
    const std::optional<QList<Note>> inside = NoteFormats::fromJson(notesFile.readAll(), &error);
    ASSERT_TRUE(inside.has_value()) << error.toStdString();
    ASSERT_EQ(inside->size(), 2);
    EXPECT_EQ(inside->at(0).fromMs, 1000) << "times from the clip's start";
    EXPECT_EQ(inside->at(1).fromMs, 3500);

    const QString redacted = dir.filePath(QStringLiteral("redacted.wav"));
    ASSERT_TRUE(panel->saveRedactedTo(redacted, QStringLiteral("card"), &error)) << error.toStdString();
    ASSERT_TRUE(done.wait(30000));
    ASSERT_TRUE(done.last().at(0).toBool()) << done.last().at(1).toString().toStdString();
    const std::vector<int16_t> frames = wavFrames(redacted, &channels);
    ASSERT_EQ(channels, 1);
    ASSERT_GE(frames.size(), size_t(14 * 8000));
    EXPECT_TRUE(std::all_of(frames.begin() + 3 * 8000, frames.begin() + 4 * 8000, [](int16_t v) { return v == 0; }));
    EXPECT_NE(frames[size_t(2.5 * 8000) + 1], 0) << "outside the span the call is as it was";
    EXPECT_FALSE(panel->saveRedactedTo(redacted, QStringLiteral("none"), &error)) << "no spans of that tag";
}
