#pragma once

#include "tools/EncodedStream.h"

#include <cstdint>
#include <string>
#include <vector>

namespace rec {

// A "speex" voice leg: Speex narrowband, 8000 Hz mono, laid out as a standard
// Ogg Speex stream:
//   packet 0: the 80-byte header of libspeex's speex_header_to_packet
//             ("Speex   " ..., frame size 160 at offset 56, frames_per_packet
//             and extra_headers as configured);
//   packet 1: the comment packet: 32-bit LE vendor length, vendor text,
//             32-bit LE comment count, then per comment 32-bit LE length and
//             text;
//   packets 2 .. 1 + extraHeaders: further header packets (short text
//             "extra header N"), announced by the header's extra_headers;
//   then audio packets of framesPerPacket frames of 160 samples each, closed
//   with libspeex's terminator; granule = samples through the packet's end.
// Header packets have granule 0. The PCM is padded with silence to whole
// packets; pcm[0] of the result is that padded PCM, the exact encoder input.
//
// Stateless apart from its options; every encode() makes its own encoder.
class SpeexStreamEncoder {
public:
    static constexpr int kFrameSize = 160;

    struct Options {
        int quality = 8;          // 0..10; 8 gives 38-byte frames
        int complexity = 3;       // 1..10
        int framesPerPacket = 1;  // 1..10
        int extraHeaders = 0;     // 0..16
        std::string vendor = "Sonatrix recording writer";
        std::vector<std::string> comments{};
    };

    SpeexStreamEncoder();
    explicit SpeexStreamEncoder(Options options); // throws std::invalid_argument

    EncodedStream encode(std::vector<int16_t> pcm) const;

private:
    Options options_;
};

} // namespace rec
