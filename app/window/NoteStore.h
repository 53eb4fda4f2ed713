#pragma once

#include <QString>

// The notes the window wrote on each recording, kept by its URL in the
// application's settings beside the resume positions, as the JSON text of
// the control's `notes` property. An empty list is kept as no entry.
//
// No state of its own; GUI thread only (QSettings as the window uses it).
namespace NoteStore {

// The kept JSON of `url`; empty when none.
QString load(const QString& url);
void save(const QString& url, const QString& json);

} // namespace NoteStore
