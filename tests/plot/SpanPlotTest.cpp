#include "plot/SpanPlot.h"

#include "recording/CallMeasures.h"

#include "WorldCanvas.h"

#include <gtest/gtest.h>

namespace {

// Two legs over 20 s: leg 1 talks 1..8, leg 2 cuts in at 7 and talks to
// 10 (overtalk 7..8, started by leg 2); nobody talks 10..18; a blip of
// 1 ms talk on leg 1 at 19; on hold 12..16.
std::shared_ptr<const CallMeasures> measures()
{
    auto m = std::make_shared<CallMeasures>();
    m->duration = 20;
    m->legs.resize(2);
    m->legs[0].talk = { { 1, 8 }, { 19, 19.001 } };
    m->legs[1].talk = { { 7, 10 } };
    m->silences = { { 10, 18 } };
    m->overtalks = { { { 7, 8 }, 1 } };
    m->holds = { { 12, 16 } };
    return m;
}

} // namespace

// [0, 20] s x [0, 400] on 200 x 400 pixels: a pixel is 0.1 s; the lane from
// 0 to 400 has its rows (bottom up: hold, silence/overtalk, leg 1, leg 2)
// at pixel rows 300..399, 200..299, 100..199 and 0..99.
TEST(SpanPlot, DrawsEachLegsTalkTheSilencesWithTheOvertalkAndTheHoldEachInItsRow)
{
    SpanPlot plot(0, 400, QStringLiteral("spans"), measures());
    plot.setLegColours(Qt::blue, Qt::green);
    plot.setSilenceColour(Qt::gray);
    plot.setHoldColour(Qt::cyan);
    plot.setColour(Qt::red);
    WorldCanvas canvas(200, 400, 0, 20, 0, 400);
    {
        WorldPainter painter(canvas);
        plot.draw(0, 20, 0, 400, canvas.xStep(), &painter);
    }
    const auto at = [&](double seconds, int row) { return QColor(canvas.image.pixel(int(seconds * 10), row)); };
    const int leg2 = 50, leg1 = 150, bottom = 250, hold = 350;
    const struct {
        const char* what;
        double seconds;
        int row;
        QColor expected;
    } cases[] = {
        { "leg 1 talking", 4, leg1, Qt::blue },
        { "leg 1 quiet before its talk", 0.5, leg1, Qt::white },
        { "leg 2 quiet while leg 1 talks alone", 4, leg2, Qt::white },
        { "leg 2 talking", 9, leg2, Qt::green },
        { "both legs in the overtalk", 7.5, leg1, Qt::blue },
        { "both legs in the overtalk, leg 2", 7.5, leg2, Qt::green },
        // Started by the second leg: the darker shade.
        { "overtalk", 7.5, bottom, QColor(Qt::red).darker(140) },
        { "silence", 14, bottom, Qt::gray },
        { "nothing under single talk", 4, bottom, Qt::white },
        { "nothing in the silence's legs", 14, leg1, Qt::white },
        { "on hold", 13, hold, Qt::cyan },
        { "off hold", 17, hold, Qt::white },
        // Narrower than a pixel, still a pixel.
        { "a blip of talk", 19.0, leg1, Qt::blue },
    };
    for (const auto& c : cases)
        EXPECT_EQ(at(c.seconds, c.row).name(), c.expected.name()) << c.what;
    // Rows stay apart: the gaps between them are left blank.
    EXPECT_EQ(at(4, 100).name(), QColor(Qt::white).name());
}

TEST(SpanPlot, DrawsNothingOutsideTheWindowAndReachesTheCallsLength)
{
    SpanPlot plot(0, 300, QStringLiteral("spans"), measures());
    WorldCanvas canvas(100, 300, 30, 40, 0, 300);
    {
        WorldPainter painter(canvas);
        plot.draw(30, 40, 0, 300, canvas.xStep(), &painter);
    }
    EXPECT_TRUE(canvas.paintedBox().isNull());
    double extent = 0;
    plot.revision(&extent);
    EXPECT_EQ(extent, 20);
}
