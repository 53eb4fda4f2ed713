#include "LinearPlot.h"

#include "FormatTime.h"
#include "LaneLabel.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// Beyond the data a requested end is only remembered, never built; this
// keeps the conversion of absurd domain values to indices in range.
constexpr double FarBeyond = 1e12;

} // namespace

LinearPlot::LinearPlot(const QString& name, std::shared_ptr<const PcmStore> store)
    : LinePlot(name)
    , m_store(std::move(store))
{
}

LinearPlot::~LinearPlot() = default;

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
    if (stored() == 0)
        return 0;
    // Bucket b exists when its first sample is stored: b * xStep is at or
    // left of the time of the last sample.
    const double last = double(stored() - 1) * SampleSeconds;
    int64_t b = int64_t(std::floor(last / xStep));
    while (b > 0 && double(b) * xStep > last)
        --b;
    while (double(b + 1) * xStep <= last)
        ++b;
    return b + 1;
}

int64_t LinearPlot::bucketEnd(int64_t b, double xStep) const
{
    return std::min<int64_t>(bucketStart(b + 1, xStep), int64_t(stored()));
}

double LinearPlot::bucketX(int64_t b, double xStep) const
{
    return double(bucketEnd(b, xStep)) * SampleSeconds - xStep / 2;
}

void LinearPlot::build(const Cache& c, int64_t u0, int64_t u1, std::vector<QPointF>& out, bool* lastPartial) const
{
    if (!c.decimated) {
        for (int64_t i = u0; i < u1; ++i)
            out.emplace_back(QPointF(double(i) * SampleSeconds, m_store->sampleAt(uint64_t(i))));
        return;
    }
    int64_t s0 = bucketStart(u0, c.step);
    for (int64_t b = u0; b < u1; ++b) {
        const int64_t next = bucketStart(b + 1, c.step);
        const int64_t s1 = std::min<int64_t>(next, int64_t(stored()));
        // Wide buckets come from the summaries alone: a block more either
        // side cannot show, and drawing leaves the samples' pages alone.
        const MinMax r = s1 - s0 >= OutlineSamples ? m_store->outline(uint64_t(s0), uint64_t(s1))
                                                   : m_store->range(uint64_t(s0), uint64_t(s1));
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
    c.builtFor = stored();
    c.revision = m_store->revision();
    return c;
}

void LinearPlot::fill(Cache& c, int64_t u0, int64_t u1, int64_t wantEnd, int64_t unitCount)
{
    const int ppu = c.decimated ? 2 : 1;
    // Appends since the last build change at most the partial bucket at
    // the old end; everything before it stays.
    if (c.revision != m_store->revision() && m_store->lastWriteEnd() < stored()) {
        // A hole before the end was filled: the points there are stale.
        c.points.clear();
        c.first = c.wantEnd = 0;
        c.lastPartial = false;
    } else if (c.builtFor != stored()) {
        if (c.lastPartial)
            c.points.resize(c.points.size() - 2);
        c.lastPartial = false;
    }
    c.builtFor = stored();
    c.revision = m_store->revision();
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
    const int64_t units = decimated ? bucketCount(xStep) : int64_t(stored());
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
    // Legs share the domain: the one whose lane is under the pointer answers.
    if (!(area.bottom() >= -32768.0 && area.top() <= 32767.0))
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
        hit = QPointF(double(s1) * SampleSeconds - step / 2, m_store->range(uint64_t(s0), uint64_t(s1)).lo);
    } else {
        const double i = x <= 0 ? 0.0 : std::floor(x * 8000 + 0.5);
        if (i >= double(stored()))
            return false;
        hit = QPointF(i * SampleSeconds, m_store->sampleAt(uint64_t(i)));
    }
    if (where)
        *where = hit;
    return true;
}

QString LinearPlot::tooltip(double x, double y)
{
    const QString& lane = m_laneLabel.isEmpty() ? m_name : m_laneLabel;
    const double level = std::fabs(y) / 32768.0;
    const QString dbfs = level > 0 ? QString::number(20 * std::log10(level), 'f', 1) : QStringLiteral("-inf");
    return lane + QStringLiteral(": ") + formatTime(x) + QStringLiteral(", ") + dbfs + QStringLiteral(" dBFS");
}

size_t LinearPlot::cachedPoints() const
{
    return size_t(m_caches[0].points.capacity() + m_caches[1].points.capacity());
}

void LinearPlot::drawOverlay(QPainter& painter, const PlotOverlay& overlay)
{
    if (!overlay.laneLabels || m_laneLabel.isEmpty())
        return;
    // The lane reaches full scale above the plot's offset.
    const double top = overlay.toDevice.map(QPointF(0, 32767.0)).y();
    const double bottom = overlay.toDevice.map(QPointF(0, -32768.0)).y();
    LaneLabel::draw(painter, overlay, m_laneLabel, m_colour, std::min(top, bottom));
}

quint64 LinearPlot::revision(double* extent) const
{
    // Where the last write ended: after an append the end of the data, so
    // that a drawing extends from its old end; short of it after a hole
    // was filled, which a drawing takes for data that changed.
    if (extent)
        *extent = double(m_store->lastWriteEnd()) * SampleSeconds;
    return m_store->revision();
}
