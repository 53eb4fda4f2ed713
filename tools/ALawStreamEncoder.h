#pragma once

#include "tools/EncodedStream.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace rec {

// An "alaw" voice leg: G.711 A-law bytes at 8000 Hz, laid out exactly as a
// "ulaw" leg (see ULawStreamEncoder): the identifier "alaw" and a zero byte,
// then one packet of `packetSamples` bytes per 20 ms by default, each with
// the number of samples through its end as granule position.
//
// Stateless apart from its options; safe to share between threads.
class ALawStreamEncoder {
public:
    struct Options {
        size_t packetSamples = 160;
    };

    ALawStreamEncoder();
    explicit ALawStreamEncoder(Options options); // throws std::invalid_argument for 0

    EncodedStream encode(std::vector<int16_t> pcm) const;

    // G.711 A-law compression of the sample's top 13 bits.
    static uint8_t encodeSample(int16_t sample);

private:
    Options options_;
};

} // namespace rec
