#include "PcmStore.h"

#include "PagePrefaulter.h"
#include "PcmRegion.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <system_error>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

void widen(short& lo, short& hi, const short* p, size_t n)
{
#if defined(__SSE2__)
    if (n >= 8) {
        // GCC at -O2 leaves the plain loop below scalar, and this is every
        // sample of a call. A sample seen twice changes neither bound, so
        // the last load may overlap the one before it.
        __m128i l = _mm_set1_epi16(lo);
        __m128i h = _mm_set1_epi16(hi);
        size_t k = 0;
        for (; k + 8 <= n; k += 8) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
            l = _mm_min_epi16(l, v);
            h = _mm_max_epi16(h, v);
        }
        if (k < n) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + n - 8));
            l = _mm_min_epi16(l, v);
            h = _mm_max_epi16(h, v);
        }
        l = _mm_min_epi16(l, _mm_shuffle_epi32(l, _MM_SHUFFLE(1, 0, 3, 2)));
        h = _mm_max_epi16(h, _mm_shuffle_epi32(h, _MM_SHUFFLE(1, 0, 3, 2)));
        l = _mm_min_epi16(l, _mm_shuffle_epi32(l, _MM_SHUFFLE(2, 3, 0, 1)));
        h = _mm_max_epi16(h, _mm_shuffle_epi32(h, _MM_SHUFFLE(2, 3, 0, 1)));
        l = _mm_min_epi16(l, _mm_shufflelo_epi16(l, _MM_SHUFFLE(2, 3, 0, 1)));
        h = _mm_max_epi16(h, _mm_shufflelo_epi16(h, _MM_SHUFFLE(2, 3, 0, 1)));
        lo = short(_mm_cvtsi128_si32(l));
        hi = short(_mm_cvtsi128_si32(h));
        return;
    }
#endif
    // Locals, so that the loop runs in registers instead of storing
    // through the references on every sample.
    short l = lo, h = hi;
    for (size_t k = 0; k < n; ++k) {
        l = std::min(l, p[k]);
        h = std::max(h, p[k]);
    }
    lo = l;
    hi = h;
}

} // namespace

PcmStore::PcmStore(uint64_t memorySeconds, std::string spillDirectory)
    : m_directory(std::make_unique<std::unique_ptr<Segment>[]>(DirectorySegments))
    , m_memorySegments(size_t((memorySeconds * SampleRate + uint64_t(SegmentChunks) * ChunkSamples - 1) / (uint64_t(SegmentChunks) * ChunkSamples)))
    , m_spillDirectory(spillDirectory.empty() ? PcmRegion::defaultDirectory() : std::move(spillDirectory))
{
}

PcmStore::~PcmStore() = default;

void PcmStore::setStreamingOnly(bool keepSummaries)
{
    m_streaming = true;
    m_summaries = keepSummaries;
    // Nothing goes to files, and the writer's pages are prefaulted all along.
    m_memorySegments = DirectorySegments;
}

bool PcmStore::allocateSegment(size_t seg)
{
    if (seg >= DirectorySegments)
        return false;
    if (m_directory[seg])
        return true;
    auto segment = std::make_unique<Segment>();
    if (seg >= m_memorySegments)
        segment->region = PcmRegion::inFile(m_spillDirectory, SegmentBytes);
    if (!segment->region)
        segment->region = PcmRegion::anonymous(SegmentBytes);
    if (!segment->region)
        return false;
    segment->samples = reinterpret_cast<short*>(segment->region->data());
    m_directory[seg] = std::move(segment);
    return true;
}

bool PcmStore::addChunk()
{
    const size_t n = m_chunkCount.load(std::memory_order_relaxed);
    if (!allocateSegment(n / SegmentChunks))
        return false;
    m_chunkCount.store(n + 1, std::memory_order_release);
    return true;
}

void PcmStore::prefaultAhead()
{
    constexpr uint64_t segmentSamples = uint64_t(SegmentChunks) * ChunkSamples;
    if (!m_prefaulter) {
        try {
            m_prefaulter = std::make_unique<PagePrefaulter>();
        } catch (const std::system_error&) {
            m_prefaulting = false;
            return;
        }
        // The step being written now is the writer's own.
        m_prefaulted = (m_stored / PrefaultStep + 1) * PrefaultStep;
    }
    if (m_prefaulter->refused()) {
        m_prefaulting = false;
        return;
    }
    const uint64_t target = std::min(m_stored + PrefaultAhead, m_limit);
    while (m_prefaulted < target) {
        // A segment not mapped yet is mapped now: it is not published until
        // its first chunk is.
        const size_t seg = size_t(m_prefaulted / segmentSamples);
        if (seg >= m_memorySegments || !allocateSegment(seg) || m_directory[seg]->region->fileBacked()) {
            m_prefaulting = false;
            return;
        }
        const uint64_t from = m_prefaulted % segmentSamples;
        const uint64_t n = std::min(PrefaultStep, segmentSamples - from);
        m_prefaulter->request(m_directory[seg]->region.get(), size_t(from) * sizeof(short), size_t(n) * sizeof(short));
        m_prefaulted += n;
    }
}

void PcmStore::release(size_t i) const
{
    if (!m_streaming) {
        releasePages(i);
        return;
    }
    // The reader reads in order: every chunk up to `i` is done with. In
    // batches, as below; the page that `i` shares with the chunk after it
    // stays (the writer may be filling that one).
    if (i >= chunkCount() || (i + 1) % ReleaseChunks != 0)
        return;
    const size_t from = m_discarded.load(std::memory_order_relaxed);
    for (size_t c = from; c <= i;) {
        const size_t seg = c / SegmentChunks;
        const size_t last = std::min(i, seg * SegmentChunks + SegmentChunks - 1);
        m_directory[seg]->region->discardBelow((last % SegmentChunks + 1) * ChunkBytes);
        c = last + 1;
    }
    m_discarded.store(i + 1, std::memory_order_release);
}

void PcmStore::releasePages(size_t i) const
{
    // In batches: each release is a TLB shoot-down on every core running
    // one of the process's threads.
    if (i >= chunkCount() || (i + 1) % ReleaseChunks != 0)
        return;
    // The kernel maps the neighbours of a faulting page too (up to 64 KiB
    // around it), including pages of chunks released before; they go again
    // with this batch.
    const size_t inSegment = i % SegmentChunks;
    const size_t back = ReleaseChunks - 1 + FaultAroundChunks;
    const size_t first = inSegment >= back ? inSegment - back : 0;
    segmentOf(i)->region->release(first * ChunkBytes, (inSegment - first + 1) * ChunkBytes);
}

size_t PcmStore::fileBackedChunks() const
{
    size_t n = 0;
    const size_t count = chunkCount();
    for (size_t s = 0; s * SegmentChunks < count; ++s)
        if (m_directory[s]->region->fileBacked())
            n += std::min(SegmentChunks, count - s * SegmentChunks);
    return n;
}

void PcmStore::append(const short* samples, unsigned count)
{
    write(m_stored, samples, count);
}

unsigned PcmStore::write(uint64_t at, const short* samples, unsigned count, unsigned* skippedOut)
{
    if (count > m_limit - std::min(m_limit, at)) {
        count = unsigned(m_limit - std::min(m_limit, at));
        m_truncated = true;
    }
    // An empty store has its first chunk, as the readers expect.
    if (chunkCount() == 0 && !addChunk()) {
        m_truncated = true;
        return 0;
    }
    const uint64_t start = at;
    uint64_t end = start;
    unsigned written = 0, skipped = 0;
    while (count > 0) {
        const size_t chunk = size_t(at / ChunkSamples);
        // The chunks of a hole are published empty on the way.
        while (chunkCount() <= chunk)
            if (!addChunk()) {
                m_truncated = true;
                count = 0;
                break;
            }
        if (count == 0)
            break;
        std::atomic<unsigned>& filledCount = filledOf(chunk);
        const unsigned filled = filledCount.load(std::memory_order_relaxed);
        const unsigned offset = unsigned(at % ChunkSamples);
        unsigned k = std::min(count, ChunkSamples - offset);
        if (offset != filled) {
            // Held already (or, past the chunk's run, not a place a span
            // may begin): dropped. A writer that ran into held audio has
            // met the span another writer holds: the rest is that one's.
            if (written > 0) {
                skipped += count;
                break;
            }
            if (offset < filled)
                k = std::min(k, filled - offset);
            skipped += k;
        } else {
            std::memcpy(samplesOf(chunk) + offset, samples, k * sizeof(short));
            // Summarised before it is published: a streaming reader may
            // discard a full chunk as soon as it sees it.
            if (m_summaries)
                summarise(at, at + k);
            filledCount.store(filled + k, std::memory_order_release);
            written += k;
            end = at + k;
        }
        samples += k;
        count -= k;
        at += k;
    }
    if (skippedOut)
        *skippedOut = skipped;
    if (written == 0)
        return 0;
    m_stored = std::max(m_stored, end);
    m_revision += written;
    m_lastWriteEnd = end;
    if (m_prefaulting && m_stored >= PrefaultFrom && m_stored + PrefaultAhead > m_prefaulted)
        prefaultAhead();
    // Chunks filled by this call are summarised: the writer is done with them.
    if (!m_streaming)
        for (uint64_t c = start / ChunkSamples; c < end / ChunkSamples; ++c)
            releasePages(size_t(c));
    return written;
}

uint64_t PcmStore::heldEnd(uint64_t at) const
{
    const size_t chunks = chunkCount();
    size_t c = size_t(at / ChunkSamples);
    if (c >= chunks)
        return at;
    unsigned filled = chunkSamples(c);
    if (at % ChunkSamples >= filled)
        return at;
    // A full chunk runs on into the next one, unless that one is empty (a
    // hole) or missing.
    while (filled == ChunkSamples && c + 1 < chunks) {
        ++c;
        filled = chunkSamples(c);
    }
    return uint64_t(c) * ChunkSamples + filled;
}

uint64_t PcmStore::nextHeld(uint64_t at) const
{
    if (heldEnd(at) > at)
        return at;
    const size_t chunks = chunkCount();
    // A span other than the first begins on a chunk's edge.
    for (size_t c = size_t((at + ChunkSamples - 1) / ChunkSamples); c < chunks; ++c)
        if (chunkSamples(c) > 0)
            return uint64_t(c) * ChunkSamples;
    return std::max(at, m_stored);
}

// A block never straddles a chunk, so each step reads one chunk.
void PcmStore::summarise(uint64_t from, uint64_t to)
{
    while (from < to) {
        const uint64_t end = std::min(to, (from / BlockSamples + 1) * BlockSamples);
        MinMax r {SHRT_MAX, SHRT_MIN};
        widen(r.lo, r.hi, samplesOf(size_t(from / ChunkSamples)) + from % ChunkSamples, size_t(end - from));
        // A block's or chunk's first samples replace what stood for it (a
        // hole's silence); later ones widen it.
        const auto merge = [&r, from](std::vector<MinMax>& level, size_t i, unsigned size) {
            if (i >= level.size())
                level.resize(i + 1, MinMax {0, 0});
            if (from % size == 0) {
                level[i] = r;
            } else {
                level[i].lo = std::min(level[i].lo, r.lo);
                level[i].hi = std::max(level[i].hi, r.hi);
            }
        };
        merge(m_blockRange, size_t(from / BlockSamples), BlockSamples);
        merge(m_chunkRange, size_t(from / ChunkSamples), ChunkSamples);
        from = end;
    }
}

PcmStore::MinMax PcmStore::range(uint64_t from, uint64_t to) const
{
    if (m_streaming)
        return outline(from, to);
    MinMax r {SHRT_MAX, SHRT_MIN};
    const auto take = [&r](const MinMax& m) {
        r.lo = std::min(r.lo, m.lo);
        r.hi = std::max(r.hi, m.hi);
    };
    const auto loose = [&](uint64_t a, uint64_t b) {
        widen(r.lo, r.hi, samplesOf(size_t(a / ChunkSamples)) + a % ChunkSamples, size_t(b - a));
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

PcmStore::MinMax PcmStore::outline(uint64_t from, uint64_t to) const
{
    MinMax r {SHRT_MAX, SHRT_MIN};
    if (!m_summaries)
        return r;
    const auto take = [&r](const MinMax& m) {
        r.lo = std::min(r.lo, m.lo);
        r.hi = std::max(r.hi, m.hi);
    };
    // The summaries of a leg's last block and chunk cover what is stored so
    // far, so they may be taken here.
    uint64_t i = from / BlockSamples * BlockSamples;
    const uint64_t end = std::min<uint64_t>(to, m_stored);
    for (; i < end && i % ChunkSamples != 0; i += BlockSamples)
        take(m_blockRange[size_t(i / BlockSamples)]);
    for (; i + ChunkSamples <= end; i += ChunkSamples)
        take(m_chunkRange[size_t(i / ChunkSamples)]);
    for (; i < end; i += BlockSamples)
        take(m_blockRange[size_t(i / BlockSamples)]);
    return r;
}
