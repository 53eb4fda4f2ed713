#pragma once

#include "recording/Transcript.h"

#include <QByteArray>
#include <QString>

// A transcript as WebVTT subtitles: each leg's words in cues of one phrase
// (the words up to a pause) or, in long speech, a short run of words, the
// leg's name as the cue's voice ("<v call>please cancel</v>"). Cues of both
// legs in one file by start time; they may overlap where both speak.
namespace WebVtt {

// A pause this long or longer ends a cue; so do these many words or
// seconds, so that a cue fits a subtitle line or two.
inline constexpr double PhrasePause = 0.5;
inline constexpr int CueWords = 10;
inline constexpr double CueSeconds = 5;

// "HH:MM:SS.mmm".
QString timestamp(double seconds);
// The cues alone, without the "WEBVTT" header: for a file that holds the
// cues of several recordings (each after a NOTE of its own).
QByteArray cues(const Transcript& transcript);
QByteArray document(const Transcript& transcript);

} // namespace WebVtt
