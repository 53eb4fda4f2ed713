/*
 * Reads one or two sample stores at any frame by splitting each request at chunk borders, giving
 * zeros where nothing is held and releasing a leg's previous chunk as reading steps into the next.
 */
#include "LegSource.h"

#include "recording/PcmStore.h"

#include <algorithm>
#include <cstring>

LegSource::LegSource(std::shared_ptr<const PcmStore> first, std::shared_ptr<const PcmStore> second)
    : m_legs {std::move(first), std::move(second)}
{
}

int LegSource::legCount() const
{
    // A second store without a first counts as no legs.
    return m_legs[0] ? (m_legs[1] ? 2 : 1) : 0;
}

uint64_t LegSource::framesFrom(uint64_t frame) const
{
    uint64_t n = frame;
    for (const auto& leg : m_legs)
        if (leg)
            n = std::max(n, leg->heldEnd(frame));
    return n;
}

void LegSource::read(int leg, uint64_t frame, short* out, unsigned count) const
{
    const PcmStore* store = leg >= 0 && leg < 2 ? m_legs[leg].get() : nullptr;
    const size_t chunks = store ? store->chunkCount() : 0;
    while (count > 0) {
        const size_t chunk = size_t(frame / PcmStore::ChunkSamples);
        if (store && chunk != m_reading[leg]) {
            // Moving on past a chunk; a seek back only starts over.
            if (chunk == m_reading[leg] + 1)
                store->release(chunk - 1);
            m_reading[leg] = chunk;
        }
        const unsigned at = unsigned(frame % PcmStore::ChunkSamples);
        const unsigned filled = chunk < chunks ? store->chunkSamples(chunk) : 0;
        unsigned n = std::min(count, PcmStore::ChunkSamples - at);
        if (at < filled) {
            // Only the filled part is copied now; the next round looks at the same chunk again and
            // copies what was added since, or pads with zeros.
            n = std::min(n, filled - at);
            std::memcpy(out, store->chunkData(chunk) + at, n * sizeof(short));
        } else {
            std::fill_n(out, n, short(0));
        }
        out += n;
        frame += n;
        count -= n;
    }
}
