#pragma once

#include "recording/Note.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

class CallView;
class HostEvents;
class NoteList;
class Recording;

// The notes of the call on screen, as the player's face changes them: each
// change goes to the current recording's list, is drawn, and tells the
// host (noteAdded, noteChanged, noteRemoved, once each, in order). A change
// the list refuses leaves it as it was and returns the reason. Without a
// current recording there is nothing to write on: reads give no notes and
// changes are refused. The notes go with the recording when the item
// changes; whoever keeps them (a host, the window) sets them again.
//
// A host that sets every note at once (setJson) hears no event per note:
// it knows what it set. An undo tells what it took back as the changes it
// makes.
//
// Ownership: the player's; works over its view and events, which outlive
// it, and the recording `current` returns.
// Threads: GUI thread only.
class CallNotes {
public:
    CallNotes(HostEvents& events, CallView& view, std::function<Recording*()> current);

    // Null without a current recording.
    const NoteList* list() const;

    QString json() const;
    bool setJson(const QString& text, QString* error);
    // The id the note got, or 0.
    int add(const Note& note, QString* error);
    bool change(const Note& note, QString* error);
    bool remove(int id, QString* error);
    bool undo();
    bool canUndo() const;
    QByteArray webVtt() const;

private:
    NoteList* writable(QString* error) const;
    // Draws the change and tells the host what it made of `before`.
    void changed(const QList<Note>& before);

    HostEvents& m_events;
    CallView& m_view;
    std::function<Recording*()> m_current;
};
