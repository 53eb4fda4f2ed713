#include "PcmStore.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

void widen(short& lo, short& hi, const short* p, size_t n)
{
    // Locals, so that the loop runs in registers (and vectorises) instead of
    // storing through the references on every sample.
    short l = lo, h = hi;
    for (size_t k = 0; k < n; ++k) {
        l = std::min(l, p[k]);
        h = std::max(h, p[k]);
    }
    lo = l;
    hi = h;
}

} // namespace

PcmStore::PcmStore()
    : m_directory(std::make_unique<Segment*[]>(DirectorySegments))
{
}

PcmStore::~PcmStore()
{
    const size_t n = chunkCount();
    for (size_t i = 0; i < n; ++i)
        delete chunkAt(i);
    for (size_t s = 0; s < DirectorySegments; ++s)
        delete m_directory[s];
}

bool PcmStore::addChunk()
{
    const size_t n = m_chunkCount.load(std::memory_order_relaxed);
    const size_t seg = n / SegmentChunks;
    if (seg >= DirectorySegments)
        return false;
    if (!m_directory[seg])
        m_directory[seg] = new Segment;
    m_directory[seg]->chunks[n % SegmentChunks] = new Chunk;
    m_chunkCount.store(n + 1, std::memory_order_release);
    return true;
}

void PcmStore::append(const short* samples, unsigned count)
{
    if (chunkCount() == 0 && !addChunk())
        return;
    const uint64_t start = m_stored;
    unsigned stored = 0;
    while (count > 0) {
        Chunk* last = chunkAt(chunkCount() - 1);
        const unsigned filled = last->filled.load(std::memory_order_relaxed);
        const unsigned k = std::min(count, ChunkSamples - filled);
        std::memcpy(last->samples + filled, samples, k * sizeof(short));
        last->filled.store(filled + k, std::memory_order_release);
        samples += k;
        count -= k;
        stored += k;
        if (count > 0 && !addChunk())
            break;
    }
    m_stored += stored;
    summarise(start, m_stored);
}

// A block never straddles a chunk, so each step reads one chunk.
void PcmStore::summarise(uint64_t from, uint64_t to)
{
    while (from < to) {
        const uint64_t end = std::min(to, (from / BlockSamples + 1) * BlockSamples);
        MinMax r {SHRT_MAX, SHRT_MIN};
        widen(r.lo, r.hi, chunkAt(size_t(from / ChunkSamples))->samples + from % ChunkSamples, size_t(end - from));
        const auto merge = [&r](std::vector<MinMax>& level, size_t i) {
            if (i == level.size()) {
                level.push_back(r);
            } else {
                level[i].lo = std::min(level[i].lo, r.lo);
                level[i].hi = std::max(level[i].hi, r.hi);
            }
        };
        merge(m_blockRange, size_t(from / BlockSamples));
        merge(m_chunkRange, size_t(from / ChunkSamples));
        from = end;
    }
}

PcmStore::MinMax PcmStore::range(uint64_t from, uint64_t to) const
{
    MinMax r {SHRT_MAX, SHRT_MIN};
    const auto take = [&r](const MinMax& m) {
        r.lo = std::min(r.lo, m.lo);
        r.hi = std::max(r.hi, m.hi);
    };
    const auto loose = [&](uint64_t a, uint64_t b) {
        widen(r.lo, r.hi, chunkAt(size_t(a / ChunkSamples))->samples + a % ChunkSamples, size_t(b - a));
    };
    // Loose samples up to a block edge, blocks up to a chunk edge, whole
    // chunks, then the same the other way round. Partial summaries of the
    // last block or chunk are never taken, only complete ones.
    uint64_t i = from;
    const uint64_t head = std::min(to, (i + BlockSamples - 1) / BlockSamples * BlockSamples);
    if (i < head)
        loose(i, head);
    i = head;
    for (; i % ChunkSamples != 0 && i + BlockSamples <= to; i += BlockSamples)
        take(m_blockRange[size_t(i / BlockSamples)]);
    for (; i + ChunkSamples <= to; i += ChunkSamples)
        take(m_chunkRange[size_t(i / ChunkSamples)]);
    for (; i + BlockSamples <= to; i += BlockSamples)
        take(m_blockRange[size_t(i / BlockSamples)]);
    if (i < to)
        loose(i, to);
    return r;
}
