#pragma once

#include <QString>

#include <optional>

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

// What the current play() is for: the mode, where a playFor or a scan
// stops, and the one seek that waits for audio. A plain value.
struct PlayPlan {
    PlayMode mode = PlayMode::Normal;
    QString text; // as the host wrote it, or the mode's own text
    int stopAt = 0; // milliseconds
    std::optional<int> seekMs;

    void setMode(PlayMode m)
    {
        mode = m;
        text = PlayModeText::of(m);
    }
    void setText(const QString& t)
    {
        mode = PlayModeText::parse(t);
        text = t;
    }
    // Back to plain playing, with no stop point and no waiting seek.
    void forget()
    {
        setMode(PlayMode::Normal);
        stopAt = 0;
        seekMs.reset();
    }
    // A seek to the very start waits for nothing.
    bool hasSeek() const { return seekMs.value_or(0) > 0; }
    int seekSeconds() const { return seekMs ? *seekMs / 1000 : 0; }
};
