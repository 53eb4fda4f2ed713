/*
 * Reads and changes the notes of whichever recording m_current returns at the moment of the call.
 * Changes go through writable(), which gives the reason when no recording is there, then through
 * the NoteList, which may refuse. Only an accepted change is redrawn and, except for setJson(),
 * told to the host, drawing first.
 */
#include "CallNotes.h"

#include "CallView.h"
#include "HostEvents.h"

#include "recording/NoteFormats.h"
#include "recording/Recording.h"

#include <QHash>

CallNotes::CallNotes(HostEvents& events, CallView& view, std::function<Recording*()> current)
    : m_events(events)
    , m_view(view)
    , m_current(std::move(current))
{
}

const NoteList* CallNotes::list() const
{
    Recording* r = m_current();
    return r ? &r->notes() : nullptr;
}

NoteList* CallNotes::writable(QString* error) const
{
    Recording* r = m_current();
    if (!r && error)
        *error = QStringLiteral("no call is open");
    return r ? &r->notes() : nullptr;
}

QString CallNotes::json() const
{
    const NoteList* l = list();
    return QString::fromUtf8(NoteFormats::toJson(l ? l->notes() : QList<Note>()));
}

QByteArray CallNotes::webVtt() const
{
    const NoteList* l = list();
    return NoteFormats::toWebVtt(l ? l->notes() : QList<Note>());
}

bool CallNotes::setJson(const QString& text, QString* error)
{
    NoteList* l = writable(error);
    if (!l)
        return false;
    // The text is parsed in full before the list is touched, so unreadable JSON leaves the notes
    // alone; either step may fill error.
    std::optional<QList<Note>> notes = NoteFormats::fromJson(text.toUtf8(), error);
    if (!notes || !l->replace(std::move(*notes), error))
        return false;
    m_view.showNotes();
    return true;
}

int CallNotes::add(const Note& note, QString* error)
{
    NoteList* l = writable(error);
    if (!l)
        return 0;
    const int id = l->add(note, error);
    // 0 means the list refused the note: nothing is drawn or told.
    if (id != 0) {
        m_view.showNotes();
        m_events.noteAdded(id);
    }
    return id;
}

bool CallNotes::change(const Note& note, QString* error)
{
    NoteList* l = writable(error);
    if (!l || !l->change(note, error))
        return false;
    m_view.showNotes();
    m_events.noteChanged(note.id);
    return true;
}

bool CallNotes::remove(int id, QString* error)
{
    NoteList* l = writable(error);
    if (!l || !l->remove(id, error))
        return false;
    m_view.showNotes();
    m_events.noteRemoved(id);
    return true;
}

bool CallNotes::canUndo() const
{
    const NoteList* l = list();
    return l && l->canUndo();
}

bool CallNotes::undo()
{
    NoteList* l = writable(nullptr);
    if (!l || !l->canUndo())
        return false;
    // A copy, since undo() changes the list that changed() compares it with.
    const QList<Note> before = l->notes();
    l->undo();
    changed(before);
    return true;
}

// Needs a current recording, as list() is dereferenced unchecked; undo() has just obtained one.
// Notes are matched by id: with 1 and 2 before, and an altered 2 and a new 3 after, the host hears
// 1 removed, 2 changed, 3 added.
void CallNotes::changed(const QList<Note>& before)
{
    m_view.showNotes();
    const QList<Note>& after = list()->notes();
    // Both hashes point into the lists, which must stay unaltered while they are used.
    QHash<int, const Note*> now;
    for (const Note& n : after)
        now.insert(n.id, &n);
    QHash<int, const Note*> was;
    for (const Note& n : before) {
        was.insert(n.id, &n);
        if (!now.contains(n.id))
            m_events.noteRemoved(n.id);
    }
    for (const Note& n : after) {
        // Null for an id that was not there before.
        const Note* old = was.value(n.id);
        if (!old)
            m_events.noteAdded(n.id);
        else if (!(*old == n))
            m_events.noteChanged(n.id);
    }
}
