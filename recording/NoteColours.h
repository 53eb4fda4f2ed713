#pragma once

#include <QString>

// The colours notes are drawn in: the Okabe-Ito set, which readers with any
// colour vision tell apart, less the blue and orange of the legs, the
// reddish purple of the events and the yellow a light canvas loses. A tag keeps its colour from one run to the
// next (a hash of its letters, not Qt's seeded one), so that "compliance"
// looks the same in every call.
namespace NoteColours {

// "#rrggbb" for notes with this tag; untagged notes get the first colour.
QString forTag(const QString& tag);
// What a note is drawn in: its own colour, else its tag's.
QString of(const QString& tag, const QString& colour);
// Whether `colour` is a colour a note may name: "#rrggbb".
bool isValid(const QString& colour);

} // namespace NoteColours
