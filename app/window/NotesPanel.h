#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class ControlClient;
class CallCopies;
class NoteEditor;
class NotesList;
class QAction;
class QComboBox;
class QLabel;
class QTreeWidgetItem;
class SelectionBar;

// The notes of the current call in the side column: the selection's
// bounds as numbers, the editor a note's text and tag are written in, and
// the list of notes (time, tag, text), all of them or one tag's. M notes
// the play position, or the selection when there is one; a click on a
// note selects its span and seeks to its start; Delete removes it and
// double-click or F2 edits it; Ctrl+Z takes back the last change of notes.
//
// The control's methods write a note's times and text; a note whose tag
// changes is written with the others through `notes`, in one change
// that one undo takes back.
//
// Every change goes through the control (its methods and `notes`), and
// the list is drawn again from the control's notes when it tells of one.
// The notes of each recording are kept by its URL (NoteStore) after each
// change and set on the control when the recording arrives again.
//
// Owned by its parent widget; its actions by `window`. GUI thread only.
// The client must outlive it.
class NotesPanel : public QWidget {
    Q_OBJECT

public:
    NotesPanel(ControlClient& control, QWidget* window, QWidget* parent = nullptr);

    // For the window's menus: the notes' keys, then export and import.
    QList<QAction*> noteActions() const { return m_noteActions; }
    QList<QAction*> fileActions() const { return m_fileActions; }

    // Writes the notes as WebVTT for a ".vtt" file, else as JSON; false
    // with the reason in *error.
    bool exportTo(const QString& path, QString* error) const;
    // Replaces the notes with those of a JSON file; false with the reason
    // in *error, the notes unchanged.
    bool importFrom(const QString& path, QString* error);
    // The selection as a clip, and a copy with the spans of the notes
    // tagged `tag` silenced: written in the background (copies()), false
    // with the reason in *error when that cannot start.
    bool saveSelectionTo(const QString& wav, QString* error);
    bool saveRedactedTo(const QString& wav, const QString& tag, QString* error);
    CallCopies* copies() const { return m_copies; }

    // No more than the minimum when the side column is shared out: the
    // panels above keep the room they had before the notes came.
    QSize sizeHint() const override { return minimumSizeHint(); }

    NotesList* list() const { return m_list; }
    NoteEditor* editor() const { return m_editor; }
    // "All tags", then each tag the notes have.
    QComboBox* tagFilter() const { return m_filter; }
    SelectionBar* selectionBar() const { return m_selection; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void addNote();
    void editNote(QTreeWidgetItem* item);
    void deleteNote();
    void undo();
    void makeRoom();
    void finishEdit(const QString& text, const QString& tag);
    bool writeTagged(int id, const QString& text, const QString& tag, QString* error);
    void showTag(const QString& tag);
    QStringList offeredTags() const;
    void closeEditor();
    void refresh();
    void save();
    void onDownloading(const QString& item);
    void exportNotes();
    void importNotes();
    void saveSelection();
    void saveRedacted();
    double position() const;

    ControlClient& m_control;
    SelectionBar* m_selection = nullptr;
    QLabel* m_editing = nullptr;
    NoteEditor* m_editor = nullptr;
    QComboBox* m_filter = nullptr;
    NotesList* m_list = nullptr;
    QList<QAction*> m_noteActions;
    QList<QAction*> m_fileActions;
    CallCopies* m_copies = nullptr;
    // The recording the list shows and the notes are kept for.
    QString m_url;
    // The note the editor writes: 0 for a new one over [m_from, m_to];
    // the tag it had.
    int m_editId = 0;
    QString m_editTag;
    double m_from = 0.0;
    double m_to = 0.0;
    // Changes made here since the kept notes were set: setting them is
    // an undoable change to the control, but undoing it would wipe what
    // was kept, so undo stops there.
    int m_undoable = 0;
};
