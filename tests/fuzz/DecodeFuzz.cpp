// Arbitrary bytes through the decoding graph of a download, completed by
// the product's own assembly into a recording: splitter, decoders,
// transcoder and sinks, delivered in blocks of varying size as the reader
// hands them over.

#include "tests/recording/RecordingDecoder.h"

#include <ogg/ogg.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace {

// Nearly every mutation breaks a page's checksum, and libogg drops the
// page before any decoder sees it. Setting the checksums again lets the
// mutations reach the decoders.
void fixChecksums(std::vector<uint8_t>& b)
{
    for (size_t i = 0; i + 27 <= b.size();) {
        if (std::memcmp(&b[i], "OggS", 4) != 0) {
            ++i;
            continue;
        }
        const size_t segments = b[i + 26];
        const size_t headerLength = 27 + segments;
        if (i + headerLength > b.size())
            break;
        size_t bodyLength = 0;
        for (size_t k = 0; k < segments; ++k)
            bodyLength += b[i + 27 + k];
        if (i + headerLength + bodyLength > b.size()) {
            ++i;
            continue;
        }
        ogg_page page {&b[i], static_cast<long>(headerLength), &b[i + headerLength], static_cast<long>(bodyLength)};
        ogg_page_checksum_set(&page);
        i += headerLength + bodyLength;
    }
}

} // namespace

// Keeps the reading of the results from being optimised away.
volatile uint64_t checksum;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size)
{
    // Half of the inputs keep their checksums as they are, so that damaged
    // pages are still tried.
    std::vector<uint8_t> bytes(input, input + size);
    if (size % 2 == 0)
        fixChecksums(bytes);
    const uint8_t* data = bytes.data();

    // Network reads end anywhere; page boundaries should not matter.
    static const size_t blocks[] = {8192, 3000, 17, 8192, 512, 1};
    rectest::RecordingDecoder g;
    // A third of them decode FLAC on worker threads, as an export does.
    if (size % 3 == 0)
        g.assembly.setDecodeThreads(2);
    try {
        size_t i = 0;
        for (size_t off = 0; off < size; ++i) {
            const size_t n = std::min(blocks[i % std::size(blocks)], size - off);
            g.feed(data + off, n, n);
            off += n;
        }
        g.end();
    } catch (const std::runtime_error&) {
        // A pin nobody took; the assembly reports it. The graph must still
        // come apart cleanly.
    }
    // What the player does with the result: read every sample of every leg.
    uint64_t sum = 0;
    for (int v = 0; v < g.recording->legCount(); ++v)
        for (int16_t s : rectest::samplesOf(g.leg(v)))
            sum += static_cast<uint16_t>(s);
    for (const EventData& e : g.recording->events().events())
        sum += static_cast<uint64_t>(e.text.size());
    sum += static_cast<uint64_t>(g.recording->cdr().size());
    checksum = sum;
    return 0;
}
