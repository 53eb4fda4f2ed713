/*
 * Checks a graph's pixel geometry as plain values, without creating a widget. input() gives a
 * baseline request, a test changes a few fields, and GraphLayout::compute turns it into rectangles
 * and transforms. Its second argument is the previous layout, from which a transform that was not
 * rebuilt is carried over, so two tests chain layouts. setOverview is a separate step on a
 * computed layout, made before thumbFor and scrollbarToDomain are used.
 */
#include "plot/GraphLayout.h"

#include <QFontMetrics>

#include <gtest/gtest.h>

#include <cmath>

namespace {

GraphLayout::Input input(QSize size)
{
    GraphLayout::Input in;
    in.size = size;
    in.domainText = QStringLiteral("Domain Label");
    in.scrollbarHeight = 15;
    in.fromDomain = 0;
    in.toDomain = 10;
    in.fromRange = -20;
    in.toRange = 20;
    return in;
}

TEST(GraphLayout, FlagsLeaveTheirMarginsAndTheStripComesOffTheTop)
{
    const QFontMetrics fm(QFont {});
    // Margins follow the height of the text, which varies with the platform font, so the expected
    // frames are built from h and fm.height().
    const int h = fm.size(Qt::TextSingleLine, QStringLiteral("Domain Label")).height();
    struct Case {
        const char* what;
        bool title, domain, range, timeAxis, scrollBar;
        double lookScale;
        QRect frame;
    };
    // A QRect made from two points includes both corners, so 300 - 1 - 8 = 291 is the last column
    // inside an 8 pixel margin. With a time axis the margins grow with lookScale: 4 and 6 at scale
    // 1 become 8 and 12 at scale 2.
    const std::vector<Case> cases = {
        {"nothing around it", false, false, false, false, false, 1, QRect(0, 0, 300, 200)},
        {"labels", true, true, true, false, false, 1, QRect(QPoint(2 * h + 6, h + 6), QPoint(300 - h - 6, 200 - 2 * h - 6))},
        {"time axis", false, true, false, true, false, 2,
         QRect(QPoint(8, 8), QPoint(300 - 1 - 8, 200 - 1 - fm.height() - 12))},
        {"time axis and title", true, true, false, true, true, 1,
         QRect(QPoint(4, 4 + fm.height() + 4), QPoint(300 - 1 - 4, 200 - 1 - fm.height() - 6))},
    };
    for (const Case& c : cases) {
        GraphLayout::Input in = input({300, 200});
        in.title = c.title;
        in.domainLabel = c.domain;
        in.rangeLabel = c.range;
        in.timeAxis = c.timeAxis;
        in.scrollBar = c.scrollBar;
        in.lookScale = c.lookScale;
        const GraphLayout l = GraphLayout::compute(in, {});
        EXPECT_EQ(GraphLayout::frameFor(in), c.frame) << c.what;
        EXPECT_EQ(l.frame, c.frame) << c.what;
        if (c.scrollBar) {
            EXPECT_EQ(l.scrollbar, QRect(c.frame.topLeft(), QSize(c.frame.width(), 15))) << c.what;
            EXPECT_EQ(l.canvas, c.frame.adjusted(0, 15, 0, 0)) << c.what;
        } else {
            EXPECT_TRUE(l.scrollbar.isNull()) << c.what;
            EXPECT_EQ(l.canvas, c.frame) << c.what;
        }
    }
}

TEST(GraphLayout, TheWindowSpansTheCanvasAndMapsBack)
{
    GraphLayout::Input in = input({200, 120});
    in.title = in.domainLabel = in.rangeLabel = true;
    const GraphLayout l = GraphLayout::compute(in, {});
    ASSERT_TRUE(l.hasWorld);
    const QRect c = l.canvas;
    // Window corners on the canvas's: the domain rightwards, the range up,
    // the origin at the bottom-left pixel.
    const QPointF low = l.worldToWidget().map(QPointF(0, -20));
    // Domain 10 lands on left + width, one past the last column, because QRect::right() is left +
    // width - 1. Likewise range 20 lands one row above the top.
    const QPointF high = l.worldToWidget().map(QPointF(10, 20));
    EXPECT_NEAR(low.x(), c.left(), 1e-9);
    EXPECT_NEAR(low.y(), c.bottom(), 1e-9);
    EXPECT_NEAR(high.x(), c.left() + c.width(), 1e-9);
    EXPECT_NEAR(high.y(), c.bottom() - c.height(), 1e-9);
    EXPECT_NEAR(l.xStep(), 10.0 / c.width(), 1e-12);
    const QPointF back = l.widgetToWorld(QPointF(c.left() + c.width() / 2.0, c.bottom()));
    EXPECT_NEAR(back.x(), 5, 1e-9);
    EXPECT_NEAR(back.y(), -20, 1e-9);
    EXPECT_NEAR(l.domainToWidgetX(2.5), c.left() + c.width() / 4.0, 1e-9);
}

// A window or canvas without a transform of its own keeps the last good
// one, so that the mouse still maps somewhere real.
TEST(GraphLayout, ADegenerateWindowKeepsThePreviousTransform)
{
    const GraphLayout good = GraphLayout::compute(input({200, 120}), {});
    ASSERT_TRUE(good.hasWorld);
    struct Case {
        const char* what;
        QSize size;
        double from, to, fromR, toR;
    };
    // NaN is unequal to every number, itself included, so comparing the two ends for equality
    // would not catch it. The last case has a usable window but an empty size.
    for (const Case& c : {Case {"no width", {200, 120}, 3, 3, -20, 20}, Case {"no height", {200, 120}, 0, 10, 5, 5},
                          Case {"not a number", {200, 120}, NAN, 10, -20, 20},
                          Case {"infinite", {200, 120}, 0, INFINITY, -20, 20}, Case {"no canvas", {0, 0}, 0, 10, -20, 20}}) {
        GraphLayout::Input in = input(c.size);
        in.fromDomain = c.from;
        in.toDomain = c.to;
        in.fromRange = c.fromR;
        in.toRange = c.toR;
        const GraphLayout l = GraphLayout::compute(in, good);
        // hasWorld speaks for this window alone: it is false even though both inherited transforms
        // can still be used.
        EXPECT_FALSE(l.hasWorld) << c.what;
        EXPECT_EQ(l.worldToCanvas, good.worldToCanvas) << c.what;
        EXPECT_EQ(l.canvasToWorld, good.canvasToWorld) << c.what;
    }
}

TEST(GraphLayout, TheThumbCoversTheWindowOnTheOverview)
{
    GraphLayout::Input in = input({220, 120});
    in.scrollBar = true;
    GraphLayout l = GraphLayout::compute(in, {});
    // A strip without width is refused, and so is a domain from 5 to 5, which leaves no span to
    // scale by.
    EXPECT_FALSE(l.setOverview({0, 15}, 0, 100, -20, 20));
    EXPECT_FALSE(l.setOverview({220, 15}, 5, 5, -20, 20)) << "no domain yet";
    ASSERT_TRUE(l.setOverview({220, 15}, 0, 110, -20, 20));
    // Two pixels a unit: [10, 20] is columns 20 to 39 of the strip.
    EXPECT_EQ(l.thumbFor(10, 20), QRect(QPoint(20, 0), QPoint(39, 14)));
    EXPECT_NEAR(l.scrollbarToDomain(QPointF(55, 3)), 27.5, 1e-9);
    // Far outside the domain the thumb stays at a pixel an int can hold.
    const QRect far = l.thumbFor(-1e300, 1e300);
    // The thumb must still cover the whole strip, whose last column is 219. Converting a double
    // such as 2e300 straight to int is undefined behaviour in C++.
    EXPECT_LE(far.left(), 0);
    EXPECT_GE(far.right(), 219);
    // The next layout keeps the overview's transform until a new one.
    const GraphLayout next = GraphLayout::compute(in, l);
    EXPECT_EQ(next.worldToOverview, l.worldToOverview);
}

} // namespace
