#pragma once

#include <cstdint>

namespace fg {

// One buffer of a connection's pool. The connection allocates the record
// and its `data` once and frees both when it is destroyed; pins only borrow
// it between take and deliver/release.
struct Sample {
    uint64_t position = 0;     // producer-defined time stamp
    uint32_t length = 0;       // valid bytes in data
    uint8_t* data = nullptr;   // capacity bytes
    uint32_t frames = 0;       // PCM frames, set by decoders
    uint32_t capacity = 0;
    bool endOfStream = false;
    // Set by the Ogg splitter on every piece of a packet but its last, when
    // the packet is larger than the consumer's samples: the packet goes on in
    // the next sample, and only the last piece ends it.
    bool continued = false;
    // Set by the Ogg splitter on the first packet after a stretch of the
    // stream was lost (a missing or damaged page): what comes before it does
    // not run on into it.
    bool discontinuity = false;
};

} // namespace fg
