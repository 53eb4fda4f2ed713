#pragma once

#include "tools/EncodedStream.h"

#include <cstdint>
#include <vector>

namespace rec {

// An Ogg Opus voice leg, as an Ogg Opus writer lays it out: the
// identification header "OpusHead" (version 1, mono, the encoder's
// lookahead as pre-skip, an input rate of 8000 Hz, channel mapping 0), the
// comment header "OpusTags", then one packet per `frameMs` of libopus's
// encoding of the 8 kHz PCM. Granule positions count 48 kHz samples
// including the pre-skip; the last one ends exactly at the input's end.
//
// Stateless apart from its options; safe to share between threads.
class OpusStreamEncoder {
public:
    struct Options {
        int bitrate = 16000; // bits per second, 6000..510000
        int frameMs = 20;    // 10, 20, 40 or 60
        int complexity = 5;  // 0..10
    };

    OpusStreamEncoder();
    explicit OpusStreamEncoder(Options options); // throws std::invalid_argument

    EncodedStream encode(std::vector<int16_t> pcm) const;

private:
    Options options_;
};

} // namespace rec
