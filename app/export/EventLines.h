#pragma once

#include "app/export/FrameEdit.h"

#include <QString>

class EventList;
struct EventData;

// A recording's status events as JSON lines, one object per event in the
// order the recording holds them:
//   {"time": 1.5, "text": "Ringing"}
// Times in seconds to the microsecond (the unit of a recording's event
// times is 1/8000 s), trailing zeros dropped; texts in UTF-8,
// events merged at one time keeping their line feed ("\n" in the JSON).
//
// Of a clip, only the events inside it, their times counted from its start;
// of a redacted copy, a line for each redacted span where it begins, before
// an event at the same time, both bounds as written:
//   {"time": 3, "redacted": [3, 4]}
namespace EventLines {

QString line(const EventData& event, double offset = 0.0);
QString redactionLine(double from, double to);
// Whether an event at `time` s lies in the clip: on or after its first
// frame and before its end.
bool inClip(double time, const FrameSpan& clip);
// Writes the events and redactions of what `edit` writes of a call of
// `callFrames`; the file appears complete or not at all. False, with
// `error`, when it cannot be written.
bool write(const QString& path, const EventList& events, const FrameEdit& edit, uint64_t callFrames,
           QString* error);

} // namespace EventLines
