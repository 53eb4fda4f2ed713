#pragma once

#include "tools/EncodedStream.h"

#include <cstdint>
#include <vector>

namespace rec {

// A "flac" voice leg, mono or stereo, 8000 Hz, in the Ogg FLAC mapping. The
// audio is encoded by libFLAC's native stream encoder; its output is split
// into packets:
//   packet 0: 0x7F "FLAC" 0x01 0x00, a 16-bit big-endian count of the header
//             packets that follow, "fLaC" and the STREAMINFO block (4-byte
//             block header + 34 bytes; 51 bytes in all). STREAMINFO holds the
//             final values (total samples, frame sizes, MD5);
//   then one packet per further metadata block (libFLAC writes one
//             VORBIS_COMMENT block);
//   then one packet per audio frame, granule = samples through its end.
// Header packets have granule 0. Concatenating the packets from offset 9 of
// packet 0 on gives a native FLAC stream.
//
// bitsPerSample 16 stores the PCM as it is; 24 stores each sample x 256; 8
// stores sample >> 8 (arithmetic), and pcm of the result then holds that
// value x 256, which is what decoding and scaling back to 16 bits gives.
// Otherwise pcm of the result is the input.
//
// Frames are large for noise: white noise at full scale cannot be
// compressed, so a stereo frame of 4096 samples takes about 16 KiB whatever
// the compression level.
//
// Stateless apart from its options; every encode() makes its own encoder.
class FlacStreamEncoder {
public:
    struct Options {
        unsigned blockSize = 4096;      // 16..65535
        unsigned compressionLevel = 5;  // 0..8
        unsigned bitsPerSample = 16;    // 8, 16 or 24
    };

    FlacStreamEncoder();
    explicit FlacStreamEncoder(Options options); // throws std::invalid_argument

    // One or two channels of equal length; throws std::invalid_argument
    // otherwise, std::runtime_error when libFLAC fails.
    EncodedStream encode(std::vector<std::vector<int16_t>> channels) const;

private:
    Options options_;
};

} // namespace rec
