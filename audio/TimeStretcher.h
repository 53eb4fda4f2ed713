#pragma once

#include <memory>

namespace soundtouch {
class SoundTouch;
}

// Changes the tempo of interleaved float audio with the pitch kept
// (SoundTouch's time-domain stretch, tuned for speech). Input goes in with
// put(), stretched output comes out with take(); the tempo may change
// between any two calls without a gap.
//
// Threads: none of its own; one thread at a time (the audio thread).
class TimeStretcher {
public:
    TimeStretcher(int channels, int sampleRate);
    ~TimeStretcher();

    TimeStretcher(const TimeStretcher&) = delete;
    TimeStretcher& operator=(const TimeStretcher&) = delete;

    void setTempo(double tempo);
    void put(const float* frames, unsigned count);
    // Up to `max` frames of output; how many were written.
    unsigned take(float* frames, unsigned max);
    // Frames of output ready, and input frames not yet turned into output.
    unsigned ready() const;
    unsigned pending() const;
    // Pushes what is pending out, padding it with silence.
    void flush();
    void clear();

private:
    std::unique_ptr<soundtouch::SoundTouch> m_touch;
};
