#pragma once

#include "tools/EncodedStream.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace rec {

// A "ulaw" voice leg: G.711 mu-law bytes at 8000 Hz, in the layout of
// g711Packets().
//
// Packets: the identifier "ulaw" and a zero byte (5 bytes, granule 0), then
// one packet of `packetSamples` bytes per 20 ms by default, the last one
// shorter when the PCM does not divide evenly. A packet's granule position is
// the number of samples through its end. pcm[0] of the result is the input.
//
// Stateless apart from its options; safe to share between threads.
class ULawStreamEncoder {
public:
    struct Options {
        size_t packetSamples = 160;
    };

    ULawStreamEncoder();
    explicit ULawStreamEncoder(Options options); // throws std::invalid_argument for 0

    EncodedStream encode(std::vector<int16_t> pcm) const;

    // G.711 compression with the usual bias of 132 and clip at 32635.
    static uint8_t encodeSample(int16_t sample);
    // G.711 expansion: 0x00 -> -32124, 0x80 -> 32124, 0x7F and 0xFF -> 0.
    static int16_t decodeSample(uint8_t byte);

private:
    Options options_;
};

} // namespace rec
