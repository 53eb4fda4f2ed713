#pragma once

#include <cstdint>

// The legs a PlaybackProcessor plays from: one or two mono 16-bit PCM legs
// at one rate, read at any frame, growing at their end while a recording
// still arrives.
//
// Threads: read on the audio thread while another thread may append to the
// legs; an implementation reads them under a rule that needs no lock.
class PcmSource {
public:
    virtual ~PcmSource() = default;

    virtual int legCount() const = 0;
    // Frames readable now; playback follows the first leg.
    virtual uint64_t frames() const = 0;
    // Copies `count` samples of `leg` from `frame` on into `out`, zeros
    // where the leg has none.
    virtual void read(int leg, uint64_t frame, short* out, unsigned count) const = 0;
};
