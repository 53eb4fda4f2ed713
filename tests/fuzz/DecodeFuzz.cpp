// Arbitrary bytes through the decoding graph of a download: splitter,
// decoders, transcoder and sinks, delivered in blocks of varying size as the
// reader hands them over.

#include "tests/player/DecodeGraph.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>

// Keeps the reading of the results from being optimised away.
volatile uint64_t checksum;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Network reads end anywhere; page boundaries should not matter.
    static const size_t blocks[] = {8192, 3000, 17, 8192, 512, 1};
    dectest::DecodeGraph g;
    try {
        size_t i = 0;
        for (size_t off = 0; off < size; ++i) {
            const size_t n = std::min(blocks[i % std::size(blocks)], size - off);
            g.feed(data + off, n, n);
            off += n;
        }
        g.end();
    } catch (const std::runtime_error&) {
        // A pin nobody took; the download assembly reports it. The graph must
        // still come apart cleanly.
    }
    // What the player does with the result: read every sample of every leg.
    uint64_t sum = 0;
    for (size_t v = 0; v < g.watch.voiceCount(); ++v)
        for (int16_t s : dectest::samplesOf(g.watch.voice(v)))
            sum += static_cast<uint16_t>(s);
    if (g.watch.status)
        for (const EventData* e : g.watch.status->events())
            sum += static_cast<uint64_t>(e->text.size());
    checksum = sum;
    return 0;
}
