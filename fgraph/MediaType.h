#pragma once

#include <cstdint>
#include <string>

namespace fg {

// What a pin carries. Pins match on `name` alone; the other fields are
// descriptive.
struct MediaType {
    std::string name;
    int32_t category = 0;      // 1 sampled audio, 4 application data
    uint8_t bitsPerSample = 0;
    int32_t sampleRate = 0;
};

} // namespace fg
