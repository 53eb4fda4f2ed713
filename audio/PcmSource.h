#pragma once

#include <cstdint>

// The legs a PlaybackProcessor plays from: one or two mono 16-bit PCM legs
// at one rate, read at any frame, growing at their end while a recording
// still arrives, and perhaps held in spans with holes between them while
// its parts arrive out of order.
//
// Threads: read on the audio thread while another thread may append to the
// legs; an implementation reads them under a rule that needs no lock.
class PcmSource {
public:
    virtual ~PcmSource() = default;

    virtual int legCount() const = 0;
    // Where the audio readable now from `frame` on ends: the end of the
    // span held there (`frame` itself when none is). Playback stops there
    // as at the end of what has arrived.
    virtual uint64_t framesFrom(uint64_t frame) const = 0;
    // Copies `count` samples of `leg` from `frame` on into `out`, zeros
    // where the leg has none.
    virtual void read(int leg, uint64_t frame, short* out, unsigned count) const = 0;
};
