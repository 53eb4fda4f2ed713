#pragma once

#include <QString>

// What a play() is for: playing on (NormalMode), playing a stretch and
// pausing at its end (playFor), or playing each item of a scan for a few
// seconds (ScanMode).
enum class PlayMode { Normal, PlayFor, Scan };

// The mode as hosts read and write it: "NormalMode", "playFor", "ScanMode".
// A host may write any text; the player then plays on as in NormalMode and
// reads the text back as it was written.
class PlayModeText {
public:
    static QString of(PlayMode mode);
    // NormalMode for any text but the other two.
    static PlayMode parse(const QString& text);
};
