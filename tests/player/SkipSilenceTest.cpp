#include "PlayerFixture.h"

#include "player/SilenceMap.h"

#include <cmath>

using namespace playertest;

namespace {

// A conversation: each piece says who talks (left, right, neither) and for
// how long. Talk is noise with a syllable rhythm; between the talk, line
// noise at -58 dBFS.
struct Piece {
    bool left;
    bool right;
    double seconds;
};

std::vector<int16_t> legOf(const std::vector<Piece>& pieces, bool right)
{
    std::vector<int16_t> out;
    uint32_t seed = right ? 7 : 3;
    for (const Piece& p : pieces) {
        const bool talking = right ? p.right : p.left;
        std::vector<int16_t> v = rec::SignalGenerator::noise(p.seconds, talking ? 9000 : 40, seed++);
        if (talking)
            for (size_t i = 0; i < v.size(); ++i)
                v[i] = int16_t(v[i] * (0.6 + 0.4 * std::sin(2 * M_PI * 4 * double(i) / 8000)));
        out.insert(out.end(), v.begin(), v.end());
    }
    return out;
}

class SkipSilence : public PlayerFixture {};

TEST_F(SkipSilence, SkipsTheStretchesWhereBothLegsAreQuietForLongAndNoWordOfTheRest)
{
    const std::vector<Piece> call = {
        {true, false, 3},  // 0 to 3
        {false, false, 3}, // 3 to 6: skipped
        {false, true, 2},  // 6 to 8
        {false, false, 1}, // 8 to 9: too short to skip
        {true, false, 2},  // 9 to 11
        {false, true, 4},  // 11 to 15: only the left is quiet
        {false, false, 2}, // 15 to 17: skipped
        {true, true, 2},   // 17 to 19
    };
    rec::RecordingWriter w;
    w.add(rec::ULawStreamEncoder().encode(legOf(call, false)));
    w.add(rec::ULawStreamEncoder().encode(legOf(call, true)));
    player->add(write("talk.ogg", w.bytes()));
    ASSERT_TRUE(waitForDownload());
    ASSERT_EQ(player->recording()->legCount(), 2);

    player->setSkipSilence(true);
    const std::vector<SilenceMap::Span>& spans = player->silenceMap().stretches();
    ASSERT_EQ(spans.size(), 2u);
    // Each quiet stretch less the 0.2 s kept at either end, to the frame.
    const double want[2][2] = {{3.2, 5.8}, {15.2, 16.8}};
    for (int i = 0; i < 2; ++i) {
        EXPECT_NEAR(spans[i].from / 8000.0, want[i][0], 0.021) << i;
        EXPECT_NEAR(spans[i].to / 8000.0, want[i][1], 0.021) << i;
    }

    // Played with them, exactly they go missing.
    PlayerDataDelegate d(player->recording()->leg(0), player->recording()->leg(1));
    d.setSkips(spans);
    uint64_t played = 0;
    for (int i = 0; i < 200; ++i) {
        const char* data;
        unsigned bytes;
        ASSERT_TRUE(d.nextChunk(&data, &bytes, 0));
        ASSERT_TRUE(d.nextChunk(&data, &bytes, 1));
        played += bytes / 2;
    }
    // The position after everything stops at the end of the call.
    EXPECT_EQ(d.positionMs(int(played / 8)), 19000);
    PlayerDataDelegate::Span last;
    EXPECT_EQ(d.takeSkips(&last), 2u);
    EXPECT_EQ(last.from, spans[1].from);
}

// A call that is all talk skips nothing, and the default is off.
TEST_F(SkipSilence, NeverSkipsACallWithoutPauses)
{
    EXPECT_FALSE(player->skipSilence());
    rec::RecordingWriter w;
    w.add(rec::ULawStreamEncoder().encode(legOf({{true, false, 12}}, false)));
    player->add(write("talk.ogg", w.bytes()));
    ASSERT_TRUE(waitForDownload());
    player->setSkipSilence(true);
    EXPECT_TRUE(player->silenceMap().stretches().empty());
}

// Playing with silence skipped, the player tells its host each jump with
// the stretch it jumped over, once.
TEST_F(SkipSilence, APlayingPlayerTellsEachSkipToItsHost)
{
    const std::vector<Piece> call = {{true, false, 1}, {false, false, 3}, {false, true, 2}};
    rec::RecordingWriter w;
    w.add(rec::ULawStreamEncoder().encode(legOf(call, false)));
    w.add(rec::ULawStreamEncoder().encode(legOf(call, true)));
    QSignalSpy skipped(player.get(), &Player::silenceSkipped);
    player->setSkipSilence(true);
    player->setPlaybackRate(3.0);
    player->add(write("pause.ogg", w.bytes()));
    ASSERT_TRUE(waitForDownload());
    ASSERT_TRUE(player->isActive());
    ASSERT_TRUE(waitUntil([&] { return !skipped.isEmpty(); }, 8000));
    EXPECT_NEAR(skipped[0][0].toDouble(), 1.2, 0.021);
    EXPECT_NEAR(skipped[0][1].toDouble(), 3.8, 0.021);
    ASSERT_TRUE(waitUntil([&] { return player->position() > 4500; }, 8000));
    EXPECT_EQ(skipped.size(), 1);
}

} // namespace
