#pragma once

#include "recording/Note.h"

#include <QList>
#include <QStringList>
#include <QTreeWidget>

// The notes of a call as rows: a row per note in time order, its span, its
// tag beside a swatch of the colour the waveform draws it in, and its text
// on one line (whole in the tooltip); all of them, or only those of one tag.
//
// Rows are reused from one set of notes to the next and only what differs
// is written again: a change of one note in a long call redraws one row,
// not the list. The current note stays current while it is shown.
//
// Owned by its parent widget; GUI thread only.
class NotesList : public QTreeWidget {
    Q_OBJECT

public:
    enum Column { TimeColumn, TagColumn, TextColumn };

    explicit NotesList(QWidget* parent = nullptr);

    void setNotes(const QList<Note>& notes);
    // The tags the notes have, each once, in alphabetical order.
    QStringList tags() const;

    // Only the notes tagged `tag` are listed; empty for every note.
    void setTagFilter(const QString& tag);
    QString tagFilter() const { return m_filter; }

    // As the event list gives times: "1:02.000" for a point,
    // "1:02.000 – 1:09.500" for a span.
    static QString spanText(double from, double to);
    // The id of the note a row shows; 0 for none.
    static int idOf(const QTreeWidgetItem* item);
    int currentId() const { return idOf(currentItem()); }

private:
    static void write(QTreeWidgetItem* item, const Note& note);
    void fill();
    void fitColumn(int column, const QTreeWidgetItem* widest);

    QList<Note> m_notes;
    // What each row shows, in row order.
    QList<Note> m_rows;
    QString m_filter;
    // The widths the time and tag columns were last fitted to.
    int m_timeWidth = -1;
    int m_tagWidth = -1;
};
