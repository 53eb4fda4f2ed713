#include "plot/EventPlot.h"

#include "WorldCanvas.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

QStringList warnings;

void collectWarnings(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type == QtWarningMsg)
        warnings << text;
}

} // namespace

TEST(EventPlot, AnEventAtTheSameTimeIsMergedWithOneWarning)
{
    EventPlot plot(1000, 13107, QStringLiteral("status"), Qt::red);
    warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(collectWarnings);
    plot.append(1.5, QStringLiteral("ringing"));
    plot.append(1.5, QStringLiteral("answered"));
    plot.append(2.0, QStringLiteral("hold"));
    qInstallMessageHandler(previous);

    ASSERT_EQ(plot.events().size(), 2);
    EXPECT_EQ(plot.events()[0]->time, 1.5);
    EXPECT_EQ(plot.events()[0]->text, QStringLiteral("ringing\nanswered"));
    EXPECT_EQ(plot.events()[1]->text, QStringLiteral("hold"));
    EXPECT_EQ(warnings, QStringList {QStringLiteral("Appending event data with same timestamp")});
}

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
    EventPlot plot(1000, 24, QStringLiteral("status"), Qt::red);
    plot.append(2, QStringLiteral("ringing"));
    plot.append(12.5, QStringLiteral("answered"));
    plot.append(20, QStringLiteral("hangup"));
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
        EventPlot plot(50, 0, QStringLiteral("status"), Qt::red);
        plot.append(10, QStringLiteral("answered"));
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
