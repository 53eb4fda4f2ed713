#include "LinearPlot.h"

#include <algorithm>
#include <cstring>

LinearPlot::LinearPlot(const QString& name)
    : LinePlot(name)
    , m_directory(std::make_unique<Segment*[]>(DirectorySegments))
{
}

LinearPlot::~LinearPlot()
{
    const size_t n = chunkCount();
    for (size_t i = 0; i < n; ++i)
        delete chunkAt(i);
    for (size_t s = 0; s < DirectorySegments; ++s)
        delete m_directory[s];
}

bool LinearPlot::addChunk()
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

void LinearPlot::append(const short* samples, unsigned count)
{
    m_totalSamples += count;
    m_duration += count * SampleSeconds;
    m_cachedStep = -1e9;

    if (chunkCount() == 0 && !addChunk())
        return;
    while (count > 0) {
        Chunk* last = chunkAt(chunkCount() - 1);
        const unsigned filled = last->filled.load(std::memory_order_relaxed);
        const unsigned k = std::min(count, ChunkSamples - filled);
        std::memcpy(last->samples + filled, samples, k * sizeof(short));
        last->filled.store(filled + k, std::memory_order_release);
        samples += k;
        count -= k;
        if (count > 0 && !addChunk())
            return;
    }
}

// Drawing comes with the waveform cache.
void LinearPlot::visibleRange(double, double, double, const QPointF** first, const QPointF** last)
{
    *first = *last = nullptr;
}

bool LinearPlot::hitTest(const QRectF&, QPointF*)
{
    return false;
}
