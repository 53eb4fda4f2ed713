/*
 * Runs the notes side panel: a filterable list, an inline editor, and the import, export and audio
 * copy commands. The control holds the notes; the panel reads them as JSON, redraws the list in
 * refresh and keeps them per recording URL through NoteStore in save. Changes through addNote,
 * changeNote and removeNote come back as signals that do both, while setNotesJson sends none, so
 * its callers here redraw themselves. Opening the editor fixes the id, span and tag that
 * finishEdit later uses. m_undoable counts the changes made here since the recording came up, and
 * limits how far undo goes.
 */
#include "app/window/NotesPanel.h"

#include "app/host/ControlClient.h"
#include "app/window/CallCopies.h"
#include "app/window/KeyMap.h"
#include "app/window/NoteEditor.h"
#include "app/window/NoteStore.h"
#include "app/window/NotesList.h"
#include "app/window/SelectionBar.h"
#include "recording/NoteColours.h"
#include "recording/NoteFormats.h"
#include "recording/NoteList.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QInputDialog>
#include <QMessageBox>
#include <QSaveFile>
#include <QSignalBlocker>
#include <QSplitter>
#include <QHBoxLayout>
#include <QIcon>
#include <QPixmap>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// A notes file bigger than this is not a notes file.
constexpr qint64 maxFileBytes = 64 * 1024 * 1024;

// Offered in the editor's tag field after the call's own tags.
const char* const usualTags[] = { "compliance", "coaching", "escalate" };

// The control's own notes, which it only gives out well formed.
std::optional<QList<Note>> parsed(const QString& json)
{
    QString error;
    return NoteFormats::fromJson(json.toUtf8(), &error);
}

int idOf(const QTreeWidgetItem* item)
{
    return NotesList::idOf(item);
}

QString spanText(double from, double to)
{
    return NotesList::spanText(from, to);
}

} // namespace

NotesPanel::NotesPanel(ControlClient& control, QWidget* window, QWidget* parent)
    : QWidget(parent)
    , m_control(control)
{
    setObjectName(QStringLiteral("notesPanel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(6, 0, 0, 0);
    // One line: the side column is short on a small screen; the keys are
    // in the tooltips and the F1 help.
    auto* top = new QHBoxLayout;
    // Short enough to stand beside the tag filter in a narrow column.
    auto* heading = new QLabel(tr("Notes (M adds, F2 edits)"), this);
    heading->setToolTip(tr("M notes the play position, or the selection; I and O set the selection's start and end; "
                           "double-click or F2 edits a note, Delete removes it, Ctrl+Z undoes"));
    top->addWidget(heading, 1);
    m_filter = new QComboBox(this);
    m_filter->setObjectName(QStringLiteral("notesTagFilter"));
    m_filter->setAccessibleName(tr("Show notes tagged"));
    m_filter->setToolTip(tr("All the notes, or only those of one tag"));
    m_filter->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // Entry 0 carries an empty tag, which the list takes as no filter; refresh and showTag rely on
    // it staying first.
    m_filter->addItem(tr("All tags"), QString());
    // Connected after the first entry is in: adding it moves the index to 0, and the handler uses
    // m_list, which is only made further down.
    connect(m_filter, &QComboBox::currentIndexChanged, this, [this](int index) {
        m_list->setTagFilter(m_filter->itemData(index).toString());
    });
    top->addWidget(m_filter);
    column->addLayout(top);
    m_selection = new SelectionBar(control, this);
    column->addWidget(m_selection);
    m_editing = new QLabel(this);
    m_editing->hide();
    column->addWidget(m_editing);
    m_editor = new NoteEditor(this);
    m_editor->hide();
    connect(m_editor, &NoteEditor::accepted, this, &NotesPanel::finishEdit);
    connect(m_editor, &NoteEditor::cancelled, this, &NotesPanel::closeEditor);
    column->addWidget(m_editor);
    m_list = new NotesList(this);
    m_list->installEventFilter(this);
    connect(m_list, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
        if (const int id = idOf(item))
            m_control.selectNote(id);
    });
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, &NotesPanel::editNote);
    column->addWidget(m_list, 1);

    // The order counts: the connections after the loop pick actions out by index. A null slot
    // marks an action whose handler needs an argument and is connected there.
    const struct {
        const char* name;
        void (NotesPanel::*slot)();
    } rows[] = {
        { "addNote", &NotesPanel::addNote },
        { "selectionStart", nullptr },
        { "selectionEnd", nullptr },
        { "editNote", nullptr },
        { "deleteNote", &NotesPanel::deleteNote },
        { "undoNotes", &NotesPanel::undo },
    };
    // The window may have made an action already (the selection's keys
    // are the window's too): one action a key, or Qt takes neither.
    for (const auto& r : rows) {
        QAction* a = window->findChild<QAction*>(QLatin1String(r.name));
        if (!a)
            a = KeyMap::makeAction(window, QLatin1String(r.name));
        if (r.slot)
            connect(a, &QAction::triggered, this, r.slot);
        m_noteActions.append(a);
    }
    // The bar shows a start that waits for its end; both it and the window
    // set the same span at the position.
    connect(m_noteActions.at(1), &QAction::triggered, this, [this] { m_selection->setStart(position()); });
    connect(m_noteActions.at(2), &QAction::triggered, this, [this] { m_selection->setEnd(position()); });
    connect(m_noteActions.at(3), &QAction::triggered, this, [this] { editNote(m_list->currentItem()); });
    // Delete is the playlist's key: the list takes it while it has the
    // focus (eventFilter); the menu entry works on the list's current note.

    QAction* exportAction = KeyMap::makeAction(window, u"exportNotes");
    connect(exportAction, &QAction::triggered, this, &NotesPanel::exportNotes);
    QAction* importAction = KeyMap::makeAction(window, u"importNotes");
    connect(importAction, &QAction::triggered, this, &NotesPanel::importNotes);
    QAction* clipAction = KeyMap::makeAction(window, u"saveSelection");
    connect(clipAction, &QAction::triggered, this, &NotesPanel::saveSelection);
    QAction* redactAction = KeyMap::makeAction(window, u"exportRedacted");
    connect(redactAction, &QAction::triggered, this, &NotesPanel::saveRedacted);
    m_fileActions = { exportAction, importAction, clipAction, redactAction };
    m_copies = new CallCopies(this);
    connect(m_copies, &CallCopies::finished, this, [this](bool ok, const QString& message) {
        if (!ok)
            QMessageBox::warning(this, tr("Copy of the call"), tr("The copy could not be written: %1").arg(message));
    });

    // Each change the control tells of, undo's included, is drawn and kept.
    for (const auto told : { &ControlClient::noteAdded, &ControlClient::noteChanged, &ControlClient::noteRemoved }) {
        connect(&m_control, told, this, [this] {
            refresh();
            save();
        });
    }
    connect(&m_control, &ControlClient::nowPlaying, this, [this](const QString& url) {
        if (url != m_url)
            onDownloading(url);
    });
    connect(&m_control, &ControlClient::downloading, this,
            [this](const QString& item, ControlClient::DownloadStatus status, int) {
                // Again at the end: early on there may be no recording to
                // set the kept notes on.
                if (item != m_url || status == ControlClient::DownloadStatus::Complete)
                    onDownloading(item);
            });
}

double NotesPanel::position() const
{
    // The control counts in milliseconds, the notes here in seconds: 62500 becomes 62.5.
    return m_control.host().get(QStringLiteral("position")).value.toInt() / 1000.0;
}

bool NotesPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_list && (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress)) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool ours = key->modifiers() == Qt::NoModifier && (key->key() == Qt::Key_Delete || key->key() == Qt::Key_F2);
        if (ours && event->type() == QEvent::ShortcutOverride) {
            // Accepting the override tells Qt the list wants the key itself, so it arrives as a
            // KeyPress instead of firing a shortcut.
            event->accept();
            return true;
        }
        if (ours) {
            key->key() == Qt::Key_Delete ? deleteNote() : editNote(m_list->currentItem());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Runs for each new item and again when its download completes. The second run leaves existing
// notes alone, since kept ones go in only while the control has none.
void NotesPanel::onDownloading(const QString& item)
{
    // Events come from the event loop: only the item still current is
    // written on.
    if (item.isEmpty() || item != m_control.currentItem())
        return;
    if (item != m_url) {
        // The undo count and an open editor belong to the previous recording; its span and note id
        // mean nothing in this one.
        m_undoable = 0;
        closeEditor();
    }
    // Set before anything is written, because save files the notes under this URL.
    m_url = item;
    // setNotesJson can fail while there is no recording yet; the kept text then stays in the store
    // and the Complete event tries again. Restoring is not counted as undoable, so undo cannot
    // strip the notes kept from before.
    const QString kept = NoteStore::load(item);
    const std::optional<QList<Note>> shown = parsed(m_control.notes());
    // Notes written since the recording arrived stay.
    if (!kept.isEmpty() && shown && shown->isEmpty() && m_control.inProcess().setNotesJson(kept, nullptr))
        m_undoable = 0;
    refresh();
}

void NotesPanel::refresh()
{
    const std::optional<QList<Note>> notes = parsed(m_control.notes());
    const QStringList before = m_list->tags();
    m_list->setNotes(notes.value_or(QList<Note> {}));
    const QStringList tags = m_list->tags();
    if (tags == before && m_filter->count() == tags.size() + 1)
        return;
    // A tag no note has any more shows no notes: the filter lets go of it.
    QString shown = m_list->tagFilter();
    if (!tags.contains(shown))
        shown.clear();
    {
        // Removing entries moves the current index; unblocked, each move would filter the list by
        // a half-built box. showTag sets the final filter below.
        const QSignalBlocker quiet(m_filter);
        while (m_filter->count() > 1)
            m_filter->removeItem(1);
        for (const QString& t : tags) {
            QPixmap swatch(m_filter->iconSize());
            swatch.fill(QColor(NoteColours::forTag(t)));
            m_filter->addItem(QIcon(swatch), t, t);
        }
    }
    showTag(shown);
}

void NotesPanel::showTag(const QString& tag)
{
    // findData gives -1 for a tag that is not there, which max turns into entry 0, All tags.
    m_filter->setCurrentIndex(std::max(0, m_filter->findData(tag)));
    // Set directly as well: when the index does not change the box emits nothing, and the list
    // would keep its old filter.
    m_list->setTagFilter(m_filter->currentData().toString());
}

QStringList NotesPanel::offeredTags() const
{
    QStringList offered = m_list->tags();
    for (const char* usual : usualTags) {
        // The comparison minds case, so a call's own "Coaching" does not keep "coaching" from
        // being offered.
        if (!offered.contains(QLatin1String(usual)))
            offered.append(QLatin1String(usual));
    }
    return offered;
}

void NotesPanel::save()
{
    // A late event may arrive when the control has moved on; saving then would file another call's
    // notes under m_url.
    if (!m_url.isEmpty() && m_url == m_control.currentItem())
        NoteStore::save(m_url, m_control.notes());
}

void NotesPanel::addNote()
{
    m_editId = 0;
    // The span is fixed now, so the note stays where it was asked for while playback runs on
    // during typing. Without a selection both ends are the play position, which makes it a point.
    if (!m_selection->span(&m_from, &m_to))
        m_from = m_to = position();
    m_editTag.clear();
    m_editing->setText(tr("New note at %1:").arg(spanText(m_from, m_to)));
    m_editing->show();
    // open shows the editor, and makeRoom must come after it: a hidden editor adds nothing to the
    // panel's minimum height.
    m_editor->open(QString(), QString(), offeredTags());
    makeRoom();
    // A hidden panel comes back through the window's own toggle, which
    // would otherwise say it is hidden.
    if (QAction* shown = window()->findChild<QAction*>(QStringLiteral("showNotes")); shown && !isVisible())
        shown->setChecked(true);
}

void NotesPanel::editNote(QTreeWidgetItem* item)
{
    const int id = idOf(item);
    if (!id)
        return;
    // Read afresh from the control, since the row holds only display text: its line breaks are
    // spaces and its times are formatted.
    const std::optional<QList<Note>> notes = parsed(m_control.notes());
    if (!notes)
        return;
    for (const Note& n : *notes) {
        if (n.id != id)
            continue;
        m_editId = id;
        m_from = n.from();
        m_to = n.to();
        m_editTag = n.tag;
        m_editing->setText(tr("Note at %1:").arg(spanText(m_from, m_to)));
        m_editing->show();
        m_editor->open(n.text, n.tag, offeredTags());
        makeRoom();
        return;
    }
}

void NotesPanel::makeRoom()
{
    // The side column shares its height out among its panels, and on a
    // small screen this one may have been given too little for the editor
    // on top of the list: the others give it up, the tallest first, each
    // keeping what it needs itself.
    auto* column = qobject_cast<QSplitter*>(parentWidget());
    if (!column)
        return;
    QList<int> sizes = column->sizes();
    const int self = column->indexOf(this);
    // Say 40 pixels are wanted and the others have 30 and 20 to spare: the first pass takes 30,
    // the second 10, and the total height stays the same.
    int wanted = minimumSizeHint().height() - sizes.value(self);
    while (wanted > 0) {
        int giver = -1;
        int spare = 0;
        for (int i = 0; i < sizes.size(); ++i) {
            QWidget* w = column->widget(i);
            // What the panel has above its own minimum; a hidden one counts as having nothing to
            // give.
            const int free = sizes[i] - (w->isVisible() ? w->minimumSizeHint().height() : sizes[i]);
            if (i != self && free > spare) {
                giver = i;
                spare = free;
            }
        }
        if (giver < 0)
            break;
        const int given = std::min(spare, wanted);
        sizes[giver] -= given;
        sizes[self] += given;
        wanted -= given;
    }
    column->setSizes(sizes);
}

void NotesPanel::finishEdit(const QString& text, const QString& tag)
{
    // Copied first, because closeEditor resets m_editId to 0; m_from and m_to it leaves alone.
    const int id = m_editId;
    // changeNote and addNote take no tag. They serve when the tag is as it was: text edits, and
    // new notes left untagged. Any other tag goes through writeTagged, which replaces the whole
    // list.
    if (tag == m_editTag) {
        closeEditor();
        // A refusal comes back as the control's status event, which the
        // status bar shows.
        const bool made = id ? m_control.changeNote(id, m_from, m_to, text) : m_control.addNote(m_from, m_to, text) != 0;
        // The signals handle redrawing and saving on this path; a refused change must not add to
        // the undo count.
        if (made)
            ++m_undoable;
    } else {
        // checkTag returns the reason against the tag, or nothing when it will do; writeTagged is
        // reached only in that case and puts its own reason in why.
        QString why = NoteList::checkTag(tag);
        if (!why.isEmpty() || !writeTagged(id, text, tag, &why)) {
            // The editor stays, with what was typed, for it to be mended.
            m_editing->setText(tr("The note is not kept: %1").arg(why));
            m_editor->tagField()->setFocus(Qt::ShortcutFocusReason);
            return;
        }
        closeEditor();
        ++m_undoable;
        // The notes were set whole, which the control tells no one of.
        refresh();
        save();
    }
    // A note kept where the filter would hide it is shown with the rest.
    if (!m_list->tagFilter().isEmpty() && tag != m_list->tagFilter())
        showTag(QString());
}

bool NotesPanel::writeTagged(int id, const QString& text, const QString& tag, QString* error)
{
    // Works on a copy of the notes: the control's own list changes only when the setNotesJson at
    // the end accepts it.
    std::optional<QList<Note>> notes = NoteFormats::fromJson(m_control.notes().toUtf8(), error);
    if (!notes)
        return false;
    if (id) {
        const auto it = std::find_if(notes->begin(), notes->end(), [id](const Note& n) { return n.id == id; });
        if (it == notes->end()) {
            *error = tr("the note is gone");
            return false;
        }
        // Only text and tag change, so the note keeps its id, span and other fields.
        it->text = text;
        it->tag = tag;
    } else {
        Note n;
        n.fromMs = NoteList::milliseconds(m_from).value_or(-1);
        n.toMs = NoteList::milliseconds(m_to).value_or(-1);
        n.text = text;
        n.tag = tag;
        notes->append(n);
    }
    return m_control.inProcess().setNotesJson(QString::fromUtf8(NoteFormats::toJson(*notes)), error);
}

void NotesPanel::closeEditor()
{
    // Asked before hiding, since a hidden widget loses the focus and the answer would be no.
    const bool had = m_editor->hasFocusWithin();
    m_editor->hide();
    m_editing->hide();
    m_editId = 0;
    m_editTag.clear();
    if (had)
        m_list->setFocus();
}

void NotesPanel::deleteNote()
{
    // No current row gives id 0 and nothing happens. Redraw and save follow from noteRemoved.
    if (const int id = idOf(m_list->currentItem()); id && m_control.removeNote(id))
        ++m_undoable;
}

void NotesPanel::undo()
{
    // At 0 the control is not asked, so what was there before this panel's changes, such as
    // restored notes, stays out of undo's reach. The count drops only when the undo took place.
    if (m_undoable > 0 && m_control.inProcess().undoNotes())
        --m_undoable;
}

// error must not be null: each failure writes its reason through it.
bool NotesPanel::exportTo(const QString& path, QString* error) const
{
    const QString json = m_control.notes();
    QByteArray bytes = json.toUtf8();
    // The suffix picks the format, whatever its case: call.VTT is converted, any other name gets
    // the control's JSON unchanged.
    if (QFileInfo(path).suffix().compare(u"vtt", Qt::CaseInsensitive) == 0) {
        QString why;
        const std::optional<QList<Note>> notes = NoteFormats::fromJson(bytes, &why);
        if (!notes) {
            *error = why;
            return false;
        }
        bytes = NoteFormats::toWebVtt(*notes);
    }
    QSaveFile file(path);
    // QSaveFile replaces the target only on commit, so a failed or short write leaves an existing
    // file as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}

bool NotesPanel::importFrom(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return false;
    }
    // Tested before readAll, so an oversized file is not read into memory; exactly 64 MiB still
    // passes.
    if (file.size() > maxFileBytes) {
        *error = tr("the file is too big for a notes file");
        return false;
    }
    const QByteArray bytes = file.readAll();
    // Checked here first, for the reason in the file's own terms; the
    // control checks again against the recording.
    if (!NoteFormats::fromJson(bytes, error))
        return false;
    if (!m_control.inProcess().setNotesJson(QString::fromUtf8(bytes), error))
        return false;
    ++m_undoable;
    refresh();
    save();
    return true;
}

void NotesPanel::exportNotes()
{
    QString path = QFileDialog::getSaveFileName(this, tr("Export notes"), QString(),
                                                tr("Notes as JSON (*.json);;Notes as WebVTT subtitles (*.vtt)"));
    if (path.isEmpty())
        return;
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".json");
    QString error;
    if (!exportTo(path, &error))
        QMessageBox::warning(this, tr("Export notes"), tr("The notes could not be written to %1: %2").arg(path, error));
}

void NotesPanel::importNotes()
{
    const QString path = QFileDialog::getOpenFileName(this, tr("Import notes"), QString(),
                                                      tr("Notes as JSON (*.json);;All files (*)"));
    if (path.isEmpty())
        return;
    QString error;
    if (!importFrom(path, &error))
        QMessageBox::warning(this, tr("Import notes"),
                             tr("The notes of %1 were not imported: %2").arg(QFileInfo(path).fileName(), error));
}

bool NotesPanel::saveSelectionTo(const QString& wav, QString* error)
{
    double from = 0, to = 0;
    // A tenth of a second is about the shortest clip: 12.00 to 12.05 is refused.
    if (m_url.isEmpty() || !m_control.selection(&from, &to) || to - from < 0.1) {
        *error = tr("select a span of the call first (drag on the waveform, or I and O)");
        return false;
    }
    // Unreadable notes do not stop the clip; it is saved with an empty list.
    const std::optional<QList<Note>> notes = NoteFormats::fromJson(m_control.notes().toUtf8(), error);
    return m_copies->saveClip(m_url, from, to, notes.value_or(QList<Note> {}), wav, error);
}

bool NotesPanel::saveRedactedTo(const QString& wav, const QString& tag, QString* error)
{
    const std::optional<QList<Note>> notes = NoteFormats::fromJson(m_control.notes().toUtf8(), error);
    // Here the notes are required, unlike for a clip: the spans to silence come from them.
    if (m_url.isEmpty() || !notes) {
        *error = tr("no call with notes is open");
        return false;
    }
    return m_copies->saveRedacted(m_url, CallCopies::spansTagged(*notes, tag), wav, error);
}

void NotesPanel::saveSelection()
{
    const QString path = QFileDialog::getSaveFileName(this, tr("Save selection as"), QString(), tr("WAV sound (*.wav)"));
    if (path.isEmpty())
        return;
    QString error;
    if (!saveSelectionTo(path, &error))
        QMessageBox::warning(this, tr("Save selection as"), error);
}

void NotesPanel::saveRedacted()
{
    QString error;
    const std::optional<QList<Note>> notes = NoteFormats::fromJson(m_control.notes().toUtf8(), &error);
    QStringList tags;
    // A point note covers no time, so its tag would silence nothing and is not offered.
    for (const Note& n : notes.value_or(QList<Note> {}))
        if (!n.isPoint() && !n.tag.isEmpty() && !tags.contains(n.tag))
            tags.append(n.tag);
    if (tags.isEmpty()) {
        QMessageBox::information(this, tr("Export redacted copy"), tr("No note with a span has a tag to redact by."));
        return;
    }
    bool ok = false;
    // The list is not editable, so the choice is one of these tags; ok tells a cancel from a
    // choice.
    const QString tag = QInputDialog::getItem(this, tr("Export redacted copy"), tr("Silence the spans of the notes tagged:"),
                                              tags, 0, false, &ok);
    if (!ok)
        return;
    const QString path = QFileDialog::getSaveFileName(this, tr("Export redacted copy"), QString(), tr("WAV sound (*.wav)"));
    if (path.isEmpty())
        return;
    if (!saveRedactedTo(path, tag, &error))
        QMessageBox::warning(this, tr("Export redacted copy"), error);
}
