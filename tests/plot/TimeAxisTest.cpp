#include "plot/TimeAxis.h"
#include "plot/TimeText.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(TimeAxis, ChoosesTheRoundStepThatKeepsLabelsApartAtEveryZoom)
{
    // Seconds per pixel of a 1000-pixel canvas over the window, labels kept
    // 80 pixels apart.
    const struct {
        double window;
        double step;
        int decimals;
        const char* first; // the label of the first tick after 0
    } cases[] = {
        {0.01, 0.001, 3, "0:00:00.001"},     // 10 ms: the finest step
        {0.1, 0.01, 2, "0:00:00.01"},        // 100 ms
        {1.0, 0.1, 1, "0:00:00.1"},          // a second
        {5.0, 0.5, 1, "0:00:00.5"},
        {10.0, 1, 0, "0:00:01"},
        {60.0, 5, 0, "0:00:05"},             // a minute
        {600.0, 60, 0, "0:01:00"},
        {3600.0, 300, 0, "0:05:00"},         // an hour
        {6 * 3600.0, 1800, 0, "0:30:00"},
        {24 * 3600.0, 7200, 0, "2:00:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.window);
        const TimeAxis::Step step = TimeAxis::choose(c.window / 1000, 80);
        EXPECT_DOUBLE_EQ(step.seconds, c.step);
        EXPECT_EQ(step.decimals, c.decimals);
        const std::vector<TimeAxis::Tick> ticks = TimeAxis::ticks(0, c.window, step);
        ASSERT_GE(ticks.size(), 2u);
        EXPECT_EQ(ticks[0].label, "0:00:00" + QString(c.decimals ? "." + QString(c.decimals, u'0') : ""));
        EXPECT_EQ(ticks[1].label, c.first);
        // Far enough apart, and never more than the canvas holds.
        EXPECT_GE(step.seconds / (c.window / 1000), 80);
        EXPECT_LE(ticks.size(), 1000u / 80 + 1);
    }
    // Absurd zooms stay within the table.
    EXPECT_DOUBLE_EQ(TimeAxis::choose(1e-9, 80).seconds, 0.001);
    EXPECT_DOUBLE_EQ(TimeAxis::choose(1e9, 80).seconds, 24 * 3600.0);
    EXPECT_DOUBLE_EQ(TimeAxis::choose(std::nan(""), 80).seconds, 0.001);
}

TEST(TimeAxis, TicksAreWholeMultiplesOfTheStepInsideTheWindow)
{
    const TimeAxis::Step tenth {0.1, 1};
    const std::vector<TimeAxis::Tick> ticks = TimeAxis::ticks(3599.95, 3600.35, tenth);
    ASSERT_EQ(ticks.size(), 4u);
    EXPECT_EQ(ticks[0].label, "1:00:00.0");
    EXPECT_EQ(ticks[3].label, "1:00:00.3");
    // Left of zero there is no time; a window of millions of ticks gives
    // none rather than stalling the paint.
    EXPECT_EQ(TimeAxis::ticks(-1, 0.5, tenth).size(), 6u);
    EXPECT_TRUE(TimeAxis::ticks(0, 1e9, {0.001, 3}).empty());
    EXPECT_TRUE(TimeAxis::ticks(5, 1, tenth).empty());
}

TEST(TimeText, ClockAndEventTimesRoundToTheirPrecision)
{
    EXPECT_EQ(TimeText::clock(0, 0), "0:00:00");
    EXPECT_EQ(TimeText::clock(59.96, 1), "0:01:00.0") << "rounding carries";
    EXPECT_EQ(TimeText::clock(3723.5, 1), "1:02:03.5");
    EXPECT_EQ(TimeText::clock(36000 + 0.25, 2), "10:00:00.25");
    EXPECT_EQ(TimeText::clock(-3, 0), "0:00:00");
    // A sample-exact time a floor would show a millisecond early.
    EXPECT_EQ(TimeText::eventTime(106216 / 8000.0), "0:13.277");
    EXPECT_EQ(TimeText::eventTime(3600 + 62.5), "1:01:02.500");
    EXPECT_EQ(TimeText::eventTime(std::nan("")), "0:00.000");
}

TEST(TimeText, ParsesTypedTimes)
{
    const struct {
        const char* text;
        bool ok;
        double seconds;
        bool relative;
    } cases[] = {
        {"1:02:03.5", true, 3723.5, false},
        {"75", true, 75, false},
        {"-10", true, -10, true},
        {"+2:30", true, 150, true},
        {"2:03", true, 123, false},
        {" 0:00:13,277 ", true, 13.277, false},
        {"12.", true, 12, false},
        {"1:75", false, 0, false},      // seconds after a colon stay below 60
        {"1:60:00", false, 0, false},
        {"1:2:3:4", false, 0, false},
        {"", false, 0, false},
        {"abc", false, 0, false},
        {"1e3", false, 0, false},
        {"--5", false, 0, false},
        {"99999999999999", false, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TimeText::Typed t;
        t.seconds = -1;
        ASSERT_EQ(TimeText::parse(QString::fromUtf8(c.text), &t), c.ok);
        if (!c.ok) {
            EXPECT_EQ(t.seconds, -1) << "untouched";
            continue;
        }
        EXPECT_NEAR(t.seconds, c.seconds, 1e-9);
        EXPECT_EQ(t.relative, c.relative);
    }
    // Relative times count from the position and stay within the call.
    EXPECT_DOUBLE_EQ(TimeText::resolve({-10, true}, 25, 60), 15);
    EXPECT_DOUBLE_EQ(TimeText::resolve({-10, true}, 4, 60), 0);
    EXPECT_DOUBLE_EQ(TimeText::resolve({75, false}, 4, 60), 60);
    EXPECT_DOUBLE_EQ(TimeText::resolve({75, false}, 4, 0), 75) << "length unknown";
}
