#pragma once

#include "tools/EncodedStream.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace rec {

// The layout G.711 legs share, whichever law: the identifier `kind` and a
// zero byte (granule 0), then one packet of `packetSamples` bytes (the last
// shorter when the PCM does not divide evenly), each with the number of
// samples through its end as granule position. pcm[0] of the result is the
// input.
EncodedStream g711Packets(const std::string& kind, std::vector<int16_t> pcm, size_t packetSamples,
                          uint8_t (*encodeSample)(int16_t));

} // namespace rec
