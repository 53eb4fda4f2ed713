#include "plot/FormatTime.h"
#include "plot/LinearPlot.h"

#include "WorldCanvas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {

constexpr double S = LinearPlot::SampleSeconds;

// Points of the whole recording as the waveform defines them: one per sample
// below three samples per pixel; otherwise, per bucket of the samples whose
// time lies in [b * step, (b + 1) * step), its minimum and its maximum, both
// half a step left of the bucket's end. A bucket of OutlineSamples or more
// takes in the whole blocks its edges fall in.
std::vector<QPointF> wholeRecording(const std::vector<short>& s, double step)
{
    std::vector<QPointF> out;
    if (std::floor(step * 8000) < 3) {
        for (size_t i = 0; i < s.size(); ++i)
            out.emplace_back(double(i) * S, s[i]);
        return out;
    }
    size_t i = 0;
    const size_t block = PcmStore::BlockSamples;
    for (long b = 0; i < s.size(); ++b) {
        const size_t start = i;
        while (i < s.size() && double(i) * S < double(b + 1) * step)
            ++i;
        size_t a = start, e = i;
        if (int64_t(i - start) >= LinearPlot::OutlineSamples) {
            a = start / block * block;
            e = std::min(s.size(), (i + block - 1) / block * block);
        }
        const auto [lo, hi] = std::minmax_element(s.begin() + long(a), s.begin() + long(e));
        out.emplace_back(double(i) * S - step / 2, *lo);
        out.emplace_back(double(i) * S - step / 2, *hi);
    }
    return out;
}

// The part of the whole recording's points drawn for [from, to]: decimated,
// the window starts at the bucket of `from` and steps back until the line
// enters from the left edge.
std::pair<long, long> slice(const std::vector<QPointF>& pts, double from, double to, double step)
{
    if (to < 0)
        return {0, 0};
    from = std::max(from, 0.0);
    const long size = long(pts.size());
    long n;
    long g;
    if (std::floor(step * 8000) >= 3) {
        n = 2 * long(std::floor(from * (1 / step)));
        g = 2 * long(std::ceil(to * (1 / step)));
        if (n < size)
            for (; n > 0 && pts[n].x() > from; --n)
                --g;
    } else {
        n = long(std::floor(from * 8000));
        g = long(std::ceil(to * 8000));
    }
    g = std::min(g, size);
    return g > n ? std::pair {n, g} : std::pair {0L, 0L};
}

struct Recording {
    std::shared_ptr<PcmStore> leg = std::make_shared<PcmStore>();
    LinearPlot plot {QStringLiteral("call"), leg};
    std::vector<short> samples;
    std::mt19937 random {7};

    void addNoise(unsigned n)
    {
        std::uniform_int_distribution<int> value(-32768, 32767);
        std::vector<short> piece(n);
        for (short& s : piece)
            s = short(value(random));
        leg->append(piece.data(), n);
        samples.insert(samples.end(), piece.begin(), piece.end());
    }

    void expectDrawn(double from, double to, double step)
    {
        SCOPED_TRACE(testing::Message() << "window [" << from << ", " << to << "] step " << step << " after "
                                        << samples.size() << " samples");
        const std::vector<QPointF> all = wholeRecording(samples, step);
        const auto [n, g] = slice(all, from, to, step);
        const QPointF* first = nullptr;
        const QPointF* last = nullptr;
        plot.visibleRange(from, to, step, &first, &last);
        ASSERT_EQ(last - first, g - n);
        for (long i = 0; i < g - n; ++i) {
            ASSERT_EQ(first[i], all[n + i]) << "point " << i;
        }
    }
};

std::shared_ptr<PcmStore> legOf(const std::vector<short>& s)
{
    auto leg = std::make_shared<PcmStore>();
    leg->append(s.data(), unsigned(s.size()));
    return leg;
}

// 0, -1, 2, -3, 4, -5, 6, -7 over and over: every full bucket of eight has
// minimum -7 and maximum 6.
std::vector<short> zigzag(unsigned n)
{
    std::vector<short> s(n);
    for (unsigned i = 0; i < n; ++i)
        s[i] = short(i % 2 ? -int(i % 8) : int(i % 8));
    return s;
}

} // namespace

TEST(LinearPlotDrawing, OnePointPerSampleAtTwoSamplesPerPixel)
{
    const std::vector<short> s = zigzag(8001);
    LinearPlot plot(QStringLiteral("call"), legOf(s));
    const QPointF* first = nullptr;
    const QPointF* last = nullptr;
    plot.visibleRange(0, 2, 0.00025, &first, &last);
    ASSERT_EQ(last - first, 8001);
    for (int i = 0; i < 8001; ++i)
        ASSERT_EQ(first[i], QPointF(i * S, s[i])) << i;
}

TEST(LinearPlotDrawing, MinimumAndMaximumPerPixelAtEightSamplesPerPixel)
{
    const std::vector<short> s = zigzag(8001);
    LinearPlot plot(QStringLiteral("call"), legOf(s));
    const QPointF* first = nullptr;
    const QPointF* last = nullptr;
    plot.visibleRange(0, 2, 0.001, &first, &last);
    // 1000 buckets of eight and the lone last sample.
    ASSERT_EQ(last - first, 2002);
    for (int b = 0; b < 1000; ++b) {
        ASSERT_DOUBLE_EQ(first[2 * b].x(), (b + 1) * 0.001 - 0.0005) << b;
        ASSERT_EQ(first[2 * b + 1].x(), first[2 * b].x());
        ASSERT_EQ(first[2 * b].y(), -7);
        ASSERT_EQ(first[2 * b + 1].y(), 6);
    }
    EXPECT_EQ(first[2000], QPointF(8001 * S - 0.0005, 0));
    EXPECT_EQ(first[2001], QPointF(8001 * S - 0.0005, 0));
}

// Windows that reuse, extend or move a cache, appends in between, and a
// canvas that pans right past the data's end and back while the overview is
// drawn at its own step: every draw must be the matching part of the whole
// recording's points.
TEST(LinearPlotDrawing, WindowsDrawThePointsOfTheWholeRecording)
{
    Recording r;
    r.addNoise(5 * 8000 + 17);
    // 2, 8, 98.4 and 2400 samples per pixel.
    const double steps[] = {0.00025, 0.001, 0.0123, 0.3};
    const std::pair<double, double> windows[] = {{1.2345, 1.9}, {2.0, 2.0001}, {4.9, 7}, {-1, 0.5}, {0, 10}};
    for (int round = 0; round < 3; ++round) {
        for (double step : steps)
            for (const auto& [from, to] : windows)
                r.expectDrawn(from, to, step);
        r.addNoise(round == 0 ? 1234 : 2 * 8000 + 3);
    }
    const std::pair<double, double> canvasAndOverview[] = {{0.001, 0.0123}, {0.00025, 0.3}};
    for (const auto& [canvas, overview] : canvasAndOverview) {
        for (int k = 0; k < 60; ++k) {
            const double from = 8 + 0.1 * (k < 30 ? k : 60 - k);
            r.expectDrawn(from, from + 1, canvas);
            r.expectDrawn(0, 1e9, overview);
            if (k % 7 == 0)
                r.addNoise(997);
        }
    }
    // Panning left with the data's end in view carries its partial last
    // bucket into the moved window; the next append must still replace it.
    r.addNoise(r.samples.size() % 8 == 0 ? 3 : 0);
    const double end = r.samples.size() * S;
    r.expectDrawn(end - 0.3, end + 0.7, 0.001);
    r.expectDrawn(end - 0.9, end + 0.1, 0.001);
    r.addNoise(997);
    r.expectDrawn(end - 0.9, end + 0.1, 0.001);
}

TEST(LinearPlotDrawing, EmptyRanges)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        double from, to, step;
    } cases[] = {
        {"window left of zero", -2, -0.5, 0.001},
        {"from past the data, decimated", 1.5, 2, 0.001},
        {"from past the data, one point per sample", 1.5, 2, 0.0001},
        {"reversed window", 0.6, 0.4, 0.001},
        {"no step", 0, 1, nan},
    };
    const std::vector<short> s = zigzag(8001);
    LinearPlot plot(QStringLiteral("call"), legOf(s));
    for (const Case& c : cases) {
        const QPointF* first = nullptr;
        const QPointF* last = nullptr;
        plot.visibleRange(c.from, c.to, c.step, &first, &last);
        EXPECT_EQ(first, last) << c.what;
    }

    auto nothing = std::make_shared<PcmStore>();
    LinearPlot empty(QStringLiteral("call2"), nothing);
    const QPointF* first = nullptr;
    const QPointF* last = nullptr;
    empty.visibleRange(0, 10, 0.001, &first, &last);
    EXPECT_EQ(first, last);
    EXPECT_EQ(nothing->chunkCount(), 0u) << "drawing never adds a chunk";
}

TEST(LinearPlotHitTest, HitsTheDrawnPointUnderThePointer)
{
    struct Case {
        const char* what;
        double x, step;
        bool hit;
        QPointF where;
    } cases[] = {
        {"decimated: the bucket's minimum", 0.0123, 0.001, true, {0.0125, -7}},
        {"decimated: the lone last sample", 1.0004, 0.001, true, {8001 * S - 0.0005, 0}},
        {"decimated: past the end", 1.0015, 0.001, false, {}},
        {"single samples: the nearest one", 0.01237, 0.0001, true, {99 * S, -3}},
        {"single samples: past the end", 1.0002, 0.0001, false, {}},
        {"left of the data", -0.1, 0.001, false, {}},
    };
    const std::vector<short> s = zigzag(8001);
    LinearPlot plot(QStringLiteral("call"), legOf(s));
    for (const Case& c : cases) {
        const QPointF* first = nullptr;
        const QPointF* last = nullptr;
        plot.visibleRange(0, 2, c.step, &first, &last);
        // The 10 x 10 pixel square around the pointer, as the widget asks.
        const QRectF area(c.x - 5 * c.step, -500, 10 * c.step, 1000);
        QPointF where(-1, -1);
        EXPECT_EQ(plot.hitTest(area, &where), c.hit) << c.what;
        if (c.hit) {
            EXPECT_DOUBLE_EQ(where.x(), c.where.x()) << c.what;
            EXPECT_EQ(where.y(), c.where.y()) << c.what;
        }
    }
    QPointF where;
    ASSERT_TRUE(plot.hitTest(QRectF(0.0123 - 0.005, -500, 0.01, 1000), &where));
    EXPECT_EQ(plot.tooltip(where.x(), where.y()), "call: " + formatTime(where.x()) + ", -73.4 dBFS");
    EXPECT_TRUE(plot.tooltip(1, 0).endsWith(", -inf dBFS"));
    // Above or below its lane the leg is not hit.
    EXPECT_FALSE(plot.hitTest(QRectF(0.0123 - 0.005, 32800, 0.01, 1000), &where));
    EXPECT_FALSE(plot.hitTest(QRectF(0.0123 - 0.005, -34000, 0.01, 1000), &where));
}

// Half a second at +16384, half a second at -16384, drawn over [from, to] x
// [-32768, 32768] on 200 x 100 pixels: +16384 lands on row 24, -16384 on
// row 74.
TEST(LinearPlotDrawing, PaintsTheWaveformWhereTheSamplesAre)
{
    struct Case {
        const char* what;
        double from, to;
        QPoint painted[2];
        QPoint blank[2];
        int lastColumn;
    } cases[] = {
        // t on column 100 t; nothing right of the data's end at t = 1.
        {"decimated", 0, 2, {{25, 24}, {75, 74}}, {{25, 74}, {75, 24}}, 100},
        // 0.8 samples per pixel; t = 0.495 on column 50, 0.505 on 150.
        {"one point per sample", 0.49, 0.51, {{50, 24}, {150, 74}}, {{50, 74}, {150, 24}}, 199},
    };
    std::vector<short> s(8000, 16384);
    std::fill(s.begin() + 4000, s.end(), short(-16384));
    LinearPlot plot(QStringLiteral("call"), legOf(s));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WorldCanvas canvas(200, 100, c.from, c.to, -32768, 32768);
        {
            WorldPainter painter(canvas);
            plot.draw(c.from, c.to, -32768, 32768, canvas.xStep(), &painter);
        }
        for (const QPoint& p : c.painted)
            EXPECT_TRUE(canvas.painted(p.x(), p.y())) << p.x() << "," << p.y();
        for (const QPoint& p : c.blank)
            EXPECT_FALSE(canvas.painted(p.x(), p.y())) << p.x() << "," << p.y();
        const QRect box = canvas.paintedBox();
        EXPECT_LE(box.right(), c.lastColumn);
        EXPECT_EQ(box.top(), 24);
        EXPECT_EQ(box.bottom(), 74);
    }
}
