#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace rec {

// Reads RIFF/WAVE files of 16-bit PCM at 8000 Hz, one or two channels.
// Anything else (another rate or sample size, a compressed format, a file
// that is not WAVE) throws std::runtime_error with a message naming the
// file. A data chunk that claims more bytes than the file holds is read as
// far as it goes, in whole frames: recorders that were cut off write such
// files.
class WavReader {
public:
    // One vector of samples per channel.
    static std::vector<std::vector<int16_t>> read(const std::string& path);
    static std::vector<std::vector<int16_t>> parse(const std::vector<uint8_t>& bytes,
                                                   const std::string& name = "WAV data");
};

} // namespace rec
