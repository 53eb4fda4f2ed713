#pragma once

#include "Note.h"

#include <QList>
#include <QString>

#include <optional>

// The notes written on one recording, apart from its status events: kept
// in time order (by start, then end, then id), each with an id the list
// gives and never gives again, even once the note is gone. A note may lie
// past the call's end (it was written on a longer copy, or before the end
// arrived): the list keeps it as it is, and the view draws it at the end.
//
// Every change is checked first and either made whole or refused with a
// reason, the list left as it was. The last changes can be undone, one at
// a time: the list keeps copies of itself as it was before each (a few
// dozen; a reviewer's Ctrl+Z goes back a handful of steps, and a copy of
// even a thousand notes is small).
//
// Threads: the GUI thread only.
class NoteList {
public:
    // The longest a note may be from the start of the call, and the most
    // text and notes a list takes: what no call comes near, so that a
    // hostile host cannot make a paint or a save take minutes.
    static constexpr qint64 MaxMs = 2147483647;
    static constexpr qsizetype MaxText = 10000;
    static constexpr qsizetype MaxTag = 32;
    static constexpr qsizetype MaxNotes = 100000;
    static constexpr qsizetype UndoDepth = 50;

    // In time order.
    const QList<Note>& notes() const { return m_notes; }
    qsizetype size() const { return m_notes.size(); }
    bool isEmpty() const { return m_notes.isEmpty(); }
    // Null when there is none with this id.
    const Note* find(int id) const;
    // Counts every change, so that a view knows when to draw again.
    quint64 revision() const { return m_revision; }

    // Adds `note` (its id ignored) and returns the id it got, or 0 with
    // the reason in *error.
    int add(Note note, QString* error = nullptr);
    // Replaces the note with `note.id`.
    bool change(const Note& note, QString* error = nullptr);
    bool remove(int id, QString* error = nullptr);
    // Every note at once, as a host or a file gives them: ids above 0 are
    // kept (unique ones only), the others get new ones.
    bool replace(QList<Note> notes, QString* error = nullptr);
    // Empties the list, past changes included; ids start again from 1.
    void reset();

    bool canUndo() const { return !m_undo.isEmpty(); }
    // Back to the list as it was before the last change; false when there
    // is nothing to undo.
    bool undo();

    // The notes that overlap the span [fromMs, toMs] (a point on one of
    // its ends counts), with their times made relative to fromMs and cut
    // to the span: the notes of a clip.
    QList<Note> within(qint64 fromMs, qint64 toMs) const;

    // The reason `note` cannot be in a list, or empty when it can.
    static QString check(const Note& note);
    // The same for a tag alone: one short word of letters, digits, '-'
    // and '_' (or empty, for none), so that it reads as a label and can be
    // typed again to find or redact its notes.
    static QString checkTag(const QString& tag);
    // Seconds as a note keeps them: rounded to the millisecond; nullopt
    // for a time no note can have (negative, not finite, too far).
    static std::optional<qint64> milliseconds(double seconds);

private:
    void remember();
    void sort();
    qsizetype indexOf(int id) const;

    QList<Note> m_notes;
    QList<QList<Note>> m_undo;
    int m_nextId = 1;
    quint64 m_revision = 0;
};
