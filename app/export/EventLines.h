#pragma once

#include <QString>

class EventList;
struct EventData;

// A recording's status events as JSON lines, one object per event in the
// order the recording holds them:
//   {"time": 1.5, "text": "Ringing"}
// Times in seconds to the microsecond (the unit of a recording's event
// times is 1/8000 s), trailing zeros dropped; texts in UTF-8,
// events merged at one time keeping their line feed ("\n" in the JSON).
namespace EventLines {

QString line(const EventData& event);
// Writes every event; the file appears
// complete or not at all. False, with `error`, when it cannot be written.
bool write(const QString& path, const EventList& events, QString* error);

} // namespace EventLines
