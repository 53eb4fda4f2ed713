#include "plot/EventPlot.h"

#include "WorldCanvas.h"

#include <gtest/gtest.h>

TEST(EventPlot, HitTestFindsTheNextEventToTheRight)
{
    struct Case {
        double x;
        bool hit;
        QString tooltip;
    } cases[] = {
        {0, true, QStringLiteral("ringing @ 2")},
        {10, true, QStringLiteral("answered @ 12.5")},
        {12.5, true, QStringLiteral("hangup @ 20")},
        {25, false, QStringLiteral("Unknown")},
    };
    auto events = std::make_shared<EventList>();
    EventPlot plot(1000, 24, QStringLiteral("status"), Qt::red, events);
    events->append(2, QStringLiteral("ringing"));
    events->append(12.5, QStringLiteral("answered"));
    events->append(20, QStringLiteral("hangup"));
    EXPECT_EQ(plot.tooltip(0, 0), QStringLiteral("Unknown"));
    for (const Case& c : cases) {
        QPointF where;
        EXPECT_EQ(plot.hitTest(QRectF(c.x, 990, 0.5, 20), &where), c.hit) << c.x;
        EXPECT_EQ(plot.tooltip(0, 0), c.tooltip) << c.x;
        if (c.hit) {
            EXPECT_EQ(where.y(), 1000 - 24);
        }
    }
    EXPECT_EQ(plot.hover(), nullptr);
}

// [0, 20] x [0, 100] on 200 x 100 pixels: the baseline 50 is row 49 and
// an event at t = 10 column 100.
TEST(EventPlot, DrawsAMarkerBelowTheBaselineOnlyStrictlyInsideTheWindow)
{
    struct Case {
        const char* what;
        double from, to;
        bool drawn;
    } cases[] = {
        {"inside", 0, 20, true},
        {"at the left edge", 10, 30, false},
        {"at the right edge", -10, 10, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto events = std::make_shared<EventList>();
        events->append(10, QStringLiteral("answered"));
        EventPlot plot(50, 0, QStringLiteral("status"), Qt::red, events);
        WorldCanvas canvas(200, 100, c.from, c.to, 0, 100);
        {
            WorldPainter painter(canvas);
            plot.draw(c.from, c.to, 0, 100, canvas.xStep(), &painter);
        }
        // Eight pixels in range units, whatever was passed in.
        EXPECT_DOUBLE_EQ(plot.markerHeight(), 8);
        const QRect box = canvas.paintedBox();
        if (!c.drawn) {
            EXPECT_TRUE(box.isNull());
            continue;
        }
        // Four pixels wide around the event, reaching eight pixels below the
        // baseline (the rasterised rows are those under the tip), pointing up.
        EXPECT_EQ(box, QRect(98, 50, 4, 7));
        EXPECT_EQ(canvas.image.pixel(99, 55), QColor(Qt::red).rgb());
        EXPECT_TRUE(canvas.painted(99, 50));
        EXPECT_FALSE(canvas.painted(98, 50)) << "the tip is narrower than the foot";
    }
}
