#pragma once

#include "Note.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// Notes as text: the JSON a host or a file keeps them in, an array of
// {"id", "from", "to", "text", "tag", "colour"} (times in seconds; "id",
// "to" (a point), "text", "tag" and "colour" may be left out), and the
// WebVTT a subtitle reader or an editor shows beside the sound. Pure; no
// state.
namespace NoteFormats {

// Compact JSON, the notes in the order given; "id", "tag" and "colour"
// only where set (an id of 0 is none).
QByteArray toJson(const QList<Note>& notes);
// The notes of a JSON text, or nullopt with the reason in *error ("note 2:
// "from" is not a number"): nothing is made of a text that is not wholly
// right. Each note is checked as a list checks it; ids are left for the
// list to check against each other.
std::optional<QList<Note>> fromJson(const QByteArray& json, QString* error);

// One cue per note, numbered by its id, over its span; a point gets a cue
// of a second, cut short where the next note starts. The tag leads the
// text in brackets.
QByteArray toWebVtt(const QList<Note>& notes);
// "01:02:03.004", the hours as many digits as they need (two at least).
QString vttTime(qint64 ms);

} // namespace NoteFormats
