#include "LinearPlot.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace {

// Beyond the data a requested end is only remembered, never built; this
// keeps the conversion of absurd domain values to indices in range.
constexpr double FarBeyond = 1e12;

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
void LinearPlot::summarise(uint64_t from, uint64_t to)
{
    while (from < to) {
        const uint64_t end = std::min(to, (from / BlockSamples + 1) * BlockSamples);
        MinMax r {SHRT_MAX, SHRT_MIN};
        widen(r.lo, r.hi, chunkAt(from / ChunkSamples)->samples + from % ChunkSamples, end - from);
        const auto merge = [&r](std::vector<MinMax>& level, size_t i) {
            if (i == level.size()) {
                level.push_back(r);
            } else {
                level[i].lo = std::min(level[i].lo, r.lo);
                level[i].hi = std::max(level[i].hi, r.hi);
            }
        };
        merge(m_blockRange, from / BlockSamples);
        merge(m_chunkRange, from / ChunkSamples);
        from = end;
    }
}

LinearPlot::MinMax LinearPlot::range(uint64_t from, uint64_t to) const
{
    MinMax r {SHRT_MAX, SHRT_MIN};
    const auto take = [&r](const MinMax& m) {
        r.lo = std::min(r.lo, m.lo);
        r.hi = std::max(r.hi, m.hi);
    };
    // Loose samples up to a block edge, blocks up to a chunk edge, whole
    // chunks, then the same the other way round. Partial summaries of the
    // last block or chunk are never taken, only complete ones.
    uint64_t i = from;
    const uint64_t head = std::min(to, (i + BlockSamples - 1) / BlockSamples * BlockSamples);
    widen(r.lo, r.hi, chunkAt(i / ChunkSamples)->samples + i % ChunkSamples, head - i);
    i = head;
    for (; i % ChunkSamples != 0 && i + BlockSamples <= to; i += BlockSamples)
        take(m_blockRange[i / BlockSamples]);
    for (; i + ChunkSamples <= to; i += ChunkSamples)
        take(m_chunkRange[i / ChunkSamples]);
    for (; i + BlockSamples <= to; i += BlockSamples)
        take(m_blockRange[i / BlockSamples]);
    if (i < to)
        widen(r.lo, r.hi, chunkAt(i / ChunkSamples)->samples + i % ChunkSamples, to - i);
    return r;
}

bool LinearPlot::decimatedAt(double xStep)
{
    return std::isfinite(xStep) && std::floor(xStep * 8000) >= 3;
}

// Edges and sample times are compared as the doubles b * xStep and
// i * SampleSeconds everywhere, so that every caller agrees on which bucket
// a sample is in.
int64_t LinearPlot::bucketStart(int64_t b, double xStep)
{
    const double edge = double(b) * xStep;
    int64_t i = std::max<int64_t>(0, int64_t(std::ceil(edge * 8000)));
    while (i > 0 && double(i - 1) * SampleSeconds >= edge)
        --i;
    while (double(i) * SampleSeconds < edge)
        ++i;
    return i;
}

int64_t LinearPlot::bucketCount(double xStep) const
{
    if (m_stored == 0)
        return 0;
    // Bucket b exists when its first sample is stored: b * xStep is at or
    // left of the time of the last sample.
    const double last = double(m_stored - 1) * SampleSeconds;
    int64_t b = int64_t(std::floor(last / xStep));
    while (b > 0 && double(b) * xStep > last)
        --b;
    while (double(b + 1) * xStep <= last)
        ++b;
    return b + 1;
}

int64_t LinearPlot::bucketEnd(int64_t b, double xStep) const
{
    return std::min<int64_t>(bucketStart(b + 1, xStep), int64_t(m_stored));
}

double LinearPlot::bucketX(int64_t b, double xStep) const
{
    return double(bucketEnd(b, xStep)) * SampleSeconds - xStep / 2;
}

void LinearPlot::build(const Cache& c, int64_t u0, int64_t u1, std::vector<QPointF>& out, bool* lastPartial) const
{
    if (!c.decimated) {
        for (int64_t i = u0; i < u1; ++i)
            out.emplace_back(QPointF(double(i) * SampleSeconds, sampleAt(uint64_t(i))));
        return;
    }
    int64_t s0 = bucketStart(u0, c.step);
    for (int64_t b = u0; b < u1; ++b) {
        const int64_t next = bucketStart(b + 1, c.step);
        const int64_t s1 = std::min<int64_t>(next, int64_t(m_stored));
        const MinMax r = range(uint64_t(s0), uint64_t(s1));
        const double x = double(s1) * SampleSeconds - c.step / 2;
        out.emplace_back(QPointF(x, r.lo));
        out.emplace_back(QPointF(x, r.hi));
        *lastPartial = next > s1;
        s0 = s1;
    }
}

LinearPlot::Cache& LinearPlot::cacheFor(double xStep, bool decimated)
{
    // Points of single samples do not depend on xStep.
    for (Cache& c : m_caches) {
        if (c.used && c.decimated == decimated && (!decimated || c.step == xStep))
            return c;
    }
    Cache& c = m_caches[0].lastUse <= m_caches[1].lastUse ? m_caches[0] : m_caches[1];
    c = Cache();
    c.used = true;
    c.decimated = decimated;
    c.step = xStep;
    c.builtFor = m_stored;
    return c;
}

void LinearPlot::fill(Cache& c, int64_t u0, int64_t u1, int64_t wantEnd, int64_t unitCount)
{
    const int ppu = c.decimated ? 2 : 1;
    // Appends since the last build change at most the partial bucket at
    // the old end; everything before it stays.
    if (c.builtFor != m_stored) {
        if (c.lastPartial)
            c.points.resize(c.points.size() - 2);
        c.lastPartial = false;
        c.builtFor = m_stored;
    }
    const int64_t heldEnd = c.first + int64_t(c.points.size()) / ppu;
    const int64_t span = std::max<int64_t>(wantEnd - u0, 1);
    const bool oversized = heldEnd - c.first > 4 * span + 1024;
    if (u0 >= c.first && u1 <= c.wantEnd && !oversized) {
        if (u1 > heldEnd)
            build(c, heldEnd, std::min(c.wantEnd, unitCount), c.points, &c.lastPartial);
        return;
    }

    // A new window with a margin of half the request on either side, so
    // that panning and a cursor-following window rebuild only now and then.
    const int64_t margin = std::max<int64_t>(span / 2, 64);
    const int64_t first = std::max<int64_t>(0, u0 - margin);
    const int64_t want = wantEnd + margin;
    const int64_t end = std::min(want, unitCount);
    std::vector<QPointF> points;
    points.reserve(size_t((end - first) * ppu));
    bool lastPartial = false;
    const int64_t keep0 = std::max(first, c.first);
    const int64_t keep1 = std::min(end, heldEnd);
    if (keep0 < keep1) {
        build(c, first, keep0, points, &lastPartial);
        const QPointF* kept = c.points.data() + (keep0 - c.first) * ppu;
        points.insert(points.end(), kept, kept + (keep1 - keep0) * ppu);
        lastPartial = keep1 == heldEnd && c.lastPartial;
        build(c, keep1, end, points, &lastPartial);
    } else {
        build(c, first, end, points, &lastPartial);
    }
    c.points = std::move(points);
    c.first = first;
    c.wantEnd = want;
    c.lastPartial = lastPartial;
}

void LinearPlot::visibleRange(double fromX, double toX, double xStep, const QPointF** first, const QPointF** last)
{
    *first = *last = nullptr;
    if (!(toX >= 0) || std::isnan(fromX) || !std::isfinite(xStep))
        return;
    fromX = std::max(fromX, 0.0);

    const bool decimated = decimatedAt(xStep);
    const int64_t units = decimated ? bucketCount(xStep) : int64_t(m_stored);
    const int64_t size = decimated ? 2 * units : units;
    double nd;
    double gd;
    if (decimated) {
        nd = 2 * std::floor(fromX * (1 / xStep));
        gd = 2 * std::ceil(toX * (1 / xStep));
    } else {
        nd = std::floor(fromX * 8000);
        gd = std::ceil(toX * 8000);
    }
    if (nd > double(size))
        return;
    int64_t n = int64_t(nd);
    int64_t g = int64_t(std::min(gd, double(size) + FarBeyond));
    // The point at n may lie right of fromX: step back so that the line
    // enters the window from its left edge.
    if (decimated && n < size) {
        while (n > 0 && bucketX(n / 2, xStep) > fromX) {
            --n;
            --g;
        }
    }
    const int64_t end = std::min(g, size);
    if (end <= n)
        return;

    Cache& c = cacheFor(xStep, decimated);
    c.lastUse = ++m_useClock;
    const int ppu = decimated ? 2 : 1;
    fill(c, n / ppu, (end + ppu - 1) / ppu, (g + ppu - 1) / ppu, units);
    *first = c.points.data() + (n - c.first * ppu);
    *last = c.points.data() + (end - c.first * ppu);
}

bool LinearPlot::hitTest(const QRectF& area, QPointF* where)
{
    const double x = area.center().x();
    double step = area.width() / 10;
    if (!std::isfinite(x) || !std::isfinite(step) || step <= 0 || area.right() < 0)
        return false;
    // The area is ten canvas pixels wide; snap to the step the canvas drew
    // with, so that the point is one the draw made.
    for (const Cache& c : m_caches) {
        if (c.used && c.decimated && std::fabs(c.step - step) <= step * 1e-6) {
            step = c.step;
            break;
        }
    }
    QPointF hit;
    if (decimatedAt(step)) {
        const double b = x <= 0 ? 0.0 : std::floor(x / step);
        if (b >= double(bucketCount(step)))
            return false;
        const int64_t bucket = int64_t(b);
        const int64_t s0 = bucketStart(bucket, step);
        const int64_t s1 = bucketEnd(bucket, step);
        hit = QPointF(double(s1) * SampleSeconds - step / 2, range(uint64_t(s0), uint64_t(s1)).lo);
    } else {
        const double i = x <= 0 ? 0.0 : std::floor(x * 8000 + 0.5);
        if (i >= double(m_stored))
            return false;
        hit = QPointF(i * SampleSeconds, sampleAt(uint64_t(i)));
    }
    if (where)
        *where = hit;
    return true;
}

size_t LinearPlot::cachedPoints() const
{
    return size_t(m_caches[0].points.capacity() + m_caches[1].points.capacity());
}
