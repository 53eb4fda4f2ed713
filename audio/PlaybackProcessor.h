#pragma once

#include "ContentClock.h"
#include "Leveller.h"
#include "ListeningSettings.h"
#include "TimeStretcher.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class PcmSource;

// Turns the legs of a call into what the sound device plays, as the
// listener set it: levelled, stretched to the chosen speed with the pitch
// kept, each leg at its volume (muted, soloed, or both mixed into both
// ears), looping a range, and jumping over the stretches marked to skip.
// It counts content time for the output it renders (contentAt()), so the
// play position, the cursor and every stop point stay in the recording's
// own seconds whatever the speed.
//
// At speed 1 after a seek the legs are copied through untouched; a speed
// change starts the stretcher with a short crossfade, and it stays in use
// at any speed until the next seek, so changing speed while playing never
// leaves a gap. Jumps of the loop fade out and in over 5 ms.
//
// Threads: render() runs on the audio thread; every other call must not
// overlap it (the owner takes the audio lock). Ownership: shares the
// source.
class PlaybackProcessor {
public:
    struct Span {
        uint64_t from = 0;
        uint64_t to = 0;
    };

    PlaybackProcessor(std::shared_ptr<const PcmSource> source, int sampleRate);
    ~PlaybackProcessor();

    // 1 for a single leg, else 2 (the first leg left, the second right).
    int outputChannels() const { return m_outputChannels; }

    // Writes `frames` frames to `left` (and `right` when stereo); where the
    // content has run out, silence. Returns the frames of content.
    unsigned render(short* left, short* right, unsigned frames);

    // Plays on from content frame `frame`; output frames count from 0.
    void seek(uint64_t frame);
    void setSettings(const ListeningSettings& settings);
    const ListeningSettings& settings() const { return m_settings; }
    // Plays [from, to) over and over once the play position is in it.
    void setLoop(std::optional<Span> loop);
    // Stretches jumped over while playing: sorted, not overlapping.
    void setSkips(std::vector<Span> skips);
    // Swaps the skip list out, for releasing it outside the audio lock.
    std::vector<Span>& skips() { return m_skips; }

    // The content frame the output frame `out` (counted from the seek)
    // plays.
    double contentAt(uint64_t out) const { return m_clock.contentAt(out); }
    // Skips taken since the last call, and the last of them.
    unsigned takeSkips(Span* last);

private:
    static constexpr unsigned BlockFrames = 256;
    static constexpr unsigned RampFrames = 40;     // 5 ms at 8 kHz
    static constexpr unsigned CrossfadeFrames = 80; // 10 ms

    // Reads up to `max` frames of the legs from the play position, after
    // the loop's and the skips' jumps; `start` gets where they begin.
    unsigned readContent(float* frames, unsigned max, uint64_t* start);
    void readRaw(uint64_t frame, float* frames, unsigned count);
    void applyLoopRamps(float* frames, unsigned count, uint64_t start) const;
    void startStretching();
    void mix(const float* frames, unsigned count, short* left, short* right);

    std::shared_ptr<const PcmSource> m_source;
    int m_legs;
    int m_outputChannels;
    ListeningSettings m_settings;
    std::optional<Span> m_loop;
    std::vector<Span> m_skips;
    unsigned m_skipCount = 0;
    Span m_lastSkip;

    uint64_t m_read = 0;  // next content frame to read
    uint64_t m_out = 0;   // output frames rendered since the seek
    bool m_stretching = false;
    bool m_flushed = false;
    unsigned m_crossfadeLeft = 0;
    uint64_t m_crossfadeRead = 0; // where unstretched output would go on
    double m_gain[2] = {1.0, 1.0}; // leg gains applied in the last block

    TimeStretcher m_stretcher;
    Leveller m_leveller[2];
    ContentClock m_clock;
    std::vector<float> m_in, m_stretched, m_peek;
    std::vector<short> m_raw;
};
