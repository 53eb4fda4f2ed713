/*
 * Feeds DownloadEta a row of percentages with their times and asks for the seconds left at a given
 * moment; a negative answer means there is no estimate.
 */
#include "app/window/DownloadEta.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

// The time left shown beside the download's percentage, from the
// percentages the control reports and when.
TEST(DownloadEta, TellsTheTimeLeftFromTheRecentRate)
{
    struct Row {
        const char* name;
        std::vector<std::pair<int, qint64>> points; // percent, ms
        qint64 now;
        double left; // negative: nothing to tell
    };
    // In the stall row 10 percent took 2 s up to now, so the remaining 90 take 18 s. In the burst
    // row the rate is taken from 50 percent at 1 s to 52 at 30 s: 14.5 s a percent, for 48
    // percent.
    const Row rows[] = {
        {"one point is no rate", {{10, 0}}, 5000, -1},
        {"under a second is no rate", {{10, 0}, {12, 500}}, 600, -1},
        {"a steady ten percent a second", {{0, 0}, {10, 1000}, {20, 2000}}, 2000, 8},
        {"a stall since the last point slows the figure", {{0, 0}, {10, 1000}}, 2000, 18},
        {"the rate of the last seconds, not of an early burst", {{0, 0}, {50, 1000}, {51, 20000}, {52, 30000}}, 30000, 48 * 14.5},
        {"a transfer that starts over starts the count", {{0, 0}, {80, 1000}, {5, 2000}}, 3000, -1},
        {"done", {{0, 0}, {100, 1000}}, 1000, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        DownloadEta eta;
        for (const auto& [percent, ms] : row.points)
            eta.add(percent, ms);
        if (row.left < 0)
            EXPECT_LT(eta.secondsLeft(row.now), 0);
        else
            EXPECT_NEAR(eta.secondsLeft(row.now), row.left, 0.01);
    }
}
