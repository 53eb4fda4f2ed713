/*
 * Keeps the notes of one recording sorted and undoable. add(), change(), remove() and replace()
 * follow one path: they test everything first, call remember() to put a copy of the list on the
 * undo stack, and only then alter m_notes, so a refused change touches neither the list nor its
 * history. Each change raises m_revision, directly or through sort(). Ids are looked up by walking
 * the list, as its order is by time.
 */
#include "NoteList.h"

#include "NoteColours.h"

#include <QSet>

#include <algorithm>
#include <limits>
#include <cmath>

namespace {

bool earlier(const Note& a, const Note& b)
{
    if (a.fromMs != b.fromMs)
        return a.fromMs < b.fromMs;
    if (a.toMs != b.toMs)
        return a.toMs < b.toMs;
    return a.id < b.id;
}

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

} // namespace

std::optional<qint64> NoteList::milliseconds(double seconds)
{
    if (!std::isfinite(seconds) || seconds < 0)
        return std::nullopt;
    const double ms = std::round(seconds * 1000.0);
    // Compared after rounding but before the cast, since a double too large for qint64 has no
    // defined conversion.
    if (ms > double(MaxMs))
        return std::nullopt;
    return qint64(ms);
}

QString NoteList::check(const Note& note)
{
    if (note.fromMs < 0)
        return QStringLiteral("the start is before the call's");
    if (note.toMs < note.fromMs)
        return QStringLiteral("the end is before the start");
    // Together with the two tests above, this bounds the start as well.
    if (note.toMs > MaxMs)
        return QStringLiteral("the end is past any call's");
    if (note.text.size() > MaxText)
        return QStringLiteral("the text is longer than %1 characters").arg(MaxText);
    if (QString why = checkTag(note.tag); !why.isEmpty())
        return why;
    if (!note.colour.isEmpty() && !NoteColours::isValid(note.colour))
        return QStringLiteral("the colour \"%1\" is not of the form #rrggbb").arg(note.colour);
    return QString();
}

QString NoteList::checkTag(const QString& tag)
{
    if (tag.size() > MaxTag)
        return QStringLiteral("the tag is longer than %1 characters").arg(MaxTag);
    // Goes by UTF-16 unit, so a letter stored as a surrogate pair is refused; an empty tag passes.
    for (const QChar c : tag) {
        if (!(c.isLetterOrNumber() || c == u'-' || c == u'_'))
            return QStringLiteral("the tag \"%1\" is not one word").arg(tag);
    }
    return QString();
}

const Note* NoteList::find(int id) const
{
    const qsizetype i = indexOf(id);
    // The pointer leads into m_notes, so it must not be kept across a change to the list.
    return i < 0 ? nullptr : &m_notes[i];
}

qsizetype NoteList::indexOf(int id) const
{
    for (qsizetype i = 0; i < m_notes.size(); ++i) {
        if (m_notes[i].id == id)
            return i;
    }
    return -1;
}

void NoteList::remember()
{
    // Cheap at this point, as QList shares its data until m_notes is altered.
    m_undo.append(m_notes);
    if (m_undo.size() > UndoDepth)
        m_undo.removeFirst();
}

void NoteList::sort()
{
    std::stable_sort(m_notes.begin(), m_notes.end(), earlier);
    ++m_revision;
}

int NoteList::add(Note note, QString* error)
{
    if (const QString why = check(note); !why.isEmpty()) {
        setError(error, why);
        return 0;
    }
    if (m_notes.size() >= MaxNotes || m_nextId == std::numeric_limits<int>::max()) {
        setError(error, QStringLiteral("the list holds as many notes as it can"));
        return 0;
    }
    remember();
    note.id = m_nextId++;
    // The list is sorted already, so bisection finds the place; the new id is the highest, which
    // puts the note after others with the same times.
    const auto at = std::upper_bound(m_notes.begin(), m_notes.end(), note, earlier);
    m_notes.insert(at, note);
    ++m_revision;
    return note.id;
}

bool NoteList::change(const Note& note, QString* error)
{
    const qsizetype i = indexOf(note.id);
    if (i < 0) {
        setError(error, QStringLiteral("there is no note %1").arg(note.id));
        return false;
    }
    if (const QString why = check(note); !why.isEmpty()) {
        setError(error, why);
        return false;
    }
    remember();
    m_notes[i] = note;
    sort();
    return true;
}

bool NoteList::remove(int id, QString* error)
{
    const qsizetype i = indexOf(id);
    if (i < 0) {
        setError(error, QStringLiteral("there is no note %1").arg(id));
        return false;
    }
    remember();
    m_notes.removeAt(i);
    ++m_revision;
    return true;
}

bool NoteList::replace(QList<Note> notes, QString* error)
{
    if (notes.size() > MaxNotes) {
        setError(error, QStringLiteral("more than %1 notes").arg(MaxNotes));
        return false;
    }
    QSet<int> ids;
    int highest = 0;
    for (qsizetype i = 0; i < notes.size(); ++i) {
        if (const QString why = check(notes[i]); !why.isEmpty()) {
            // The reason goes in last, so a "%" in a tag it quotes is not taken for a place
            // marker.
            setError(error, QStringLiteral("note %1: %2").arg(i + 1).arg(why));
            return false;
        }
        const int id = notes[i].id;
        if (id <= 0)
            continue;
        if (ids.contains(id)) {
            setError(error, QStringLiteral("note %1: the id %2 is given twice").arg(i + 1).arg(id));
            return false;
        }
        ids.insert(id);
        highest = std::max(highest, id);
    }
    // Tested before highest + 1 is formed below, which would overflow.
    if (highest == std::numeric_limits<int>::max()) {
        setError(error, QStringLiteral("the id %1 leaves none for the next note").arg(highest));
        return false;
    }
    // The ids given are kept and never handed out again; the ones a gone
    // note had are not handed out either.
    int next = std::max(m_nextId, highest + 1);
    for (Note& n : notes) {
        // With m_nextId at 4 and the ids 7, 0 and 2 given, next starts at 8, the second note gets
        // 8 and m_nextId becomes 9.
        if (n.id <= 0) {
            if (next == std::numeric_limits<int>::max()) {
                setError(error, QStringLiteral("no id is left for a new note"));
                return false;
            }
            n.id = next++;
        }
    }
    remember();
    m_nextId = next;
    m_notes = std::move(notes);
    sort();
    return true;
}

void NoteList::reset()
{
    m_notes.clear();
    m_undo.clear();
    m_nextId = 1;
    // The count goes on rather than back to 0, so a view holding an old number still sees a
    // change.
    ++m_revision;
}

bool NoteList::undo()
{
    if (m_undo.isEmpty())
        return false;
    // The ids stay handed out: a note the undo takes away leaves its id
    // unused, and one it brings back has its own.
    m_notes = m_undo.takeLast();
    ++m_revision;
    return true;
}

QList<Note> NoteList::within(qint64 fromMs, qint64 toMs) const
{
    QList<Note> out;
    if (toMs < fromMs)
        return out;
    for (const Note& n : m_notes) {
        // Starts ascend, so no later note can overlap; ends have no such order, so a note that
        // ends too early is only skipped.
        if (n.fromMs > toMs)
            break;
        if (n.toMs < fromMs)
            continue;
        Note cut = n;
        // For the span 1000 to 3000, a note from 500 to 2500 comes out as 0 to 1500, its id kept.
        cut.fromMs = std::max(n.fromMs, fromMs) - fromMs;
        cut.toMs = std::min(n.toMs, toMs) - fromMs;
        out.append(cut);
    }
    return out;
}
