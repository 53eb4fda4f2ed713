// Placing decoded blocks by their time stamps.

#include "fgraph/TimeLine.h"

#include <gtest/gtest.h>

namespace {

TEST(TimeLine, GapsBecomeSilenceRepeatsAreCutAndBrokenClocksAreNotFollowed)
{
    constexpr uint32_t rate = 8000;
    const int64_t hour = int64_t(rate) * 3600;
    // One TimeLine runs through all the rows, so each row depends on the end left by the row above
    // and their order matters. After "follows on" the end is 280; a block at 440 therefore needs
    // 160 samples of silence and moves the end to 600. "Half repeated" starts at 520, so 80
    // samples are skipped, 80 kept, and the end becomes 680.
    const struct {
        const char* what;
        int64_t start;
        size_t n;
        uint64_t silence;
        size_t skip, keep;
        bool jumped;
        int64_t end;
    } steps[] = {
        {"first block after an encoder's lead-in", -40, 160, 0, 40, 120, false, 120},
        {"follows on", 120, 160, 0, 0, 160, false, 280},
        {"a lost block", 440, 160, 160, 0, 160, false, 600},
        {"a repeated block", 440, 160, 0, 160, 0, false, 600},
        {"half repeated", 520, 160, 0, 80, 80, false, 680},
        {"a clock an hour ahead", 680 + hour, 160, 0, 0, 160, true, 840 + hour},
        {"and on from there", 840 + hour, 160, 0, 0, 160, false, 1000 + hour},
        {"a clock far behind", 0, 160, 0, 0, 160, true, 160},
    };
    fg::TimeLine t;
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        const fg::TimeLine::Placement p = t.place(s.start, s.n, rate);
        EXPECT_EQ(p.silence, s.silence);
        EXPECT_EQ(p.skip, s.skip);
        EXPECT_EQ(p.keep, s.keep);
        EXPECT_EQ(p.jumped, s.jumped);
        EXPECT_EQ(t.end(), s.end);
    }
}

TEST(TimeLine, TheLastBlockIsCutAtItsEndAndSilenceIsBounded)
{
    fg::TimeLine t;
    t.place(0, 160, 8000);
    // The first block ends at 160 and the stream at 200, so 40 of the last 160 samples are kept.
    EXPECT_EQ(t.placeLast(200, 160).keep, 40u); // the encoder padded it
    EXPECT_EQ(t.end(), 200);

    // Gaps add up to at most maxSilenceSeconds; past that the time stamps
    // are not believed.
    fg::TimeLine u;
    // Blocks of one sample lie 500 seconds apart, so the 19 gaps would ask for nearly 9500 seconds
    // of silence.
    const int64_t step = 500 * 8000;
    int64_t at = 0;
    uint64_t silence = 0;
    for (int i = 0; i < 20; ++i, at += step)
        silence += u.place(at, 1, 8000).silence;
    EXPECT_LE(silence, uint64_t(fg::TimeLine::maxSilenceSeconds) * 8000);
}

} // namespace
