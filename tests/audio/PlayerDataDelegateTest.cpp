/*
 * Checks which chunks a PlayerDataDelegate hands out for one or two PcmStore legs, and in what
 * order. The tests fill legs with generated samples, ask through next() and compare the returned
 * pointer with start(), so a copy fails as surely as a wrong chunk. The delegate keeps its place
 * between calls, which makes the order of appending, asking and seeking part of what is tested.
 */
#include "AudioTestSupport.h"

#include "player/PlayerDataDelegate.h"

#include <gtest/gtest.h>

using namespace audiotest;

namespace {

// One answer of nextChunk(). The size is in bytes: a full chunk of 8000 samples, one second, gives
// 16000.
struct Handout {
    const char* data = nullptr;
    unsigned bytes = 0;
    bool ok = false;
};

Handout next(PlayerDataDelegate& d, int channel)
{
    Handout h;
    h.ok = d.nextChunk(&h.data, &h.bytes, channel);
    return h;
}

const char* start(const std::shared_ptr<PcmStore>& leg, size_t chunk)
{
    return reinterpret_cast<const char*>(leg->chunkData(chunk));
}

TEST(PlayerDataDelegate, ReportsItsFormat)
{
    auto call = std::make_shared<PcmStore>(), call2 = std::make_shared<PcmStore>();
    PlayerDataDelegate mono(call, nullptr);
    PlayerDataDelegate stereo(call, call2);
    EXPECT_EQ(mono.channels(), 1);
    EXPECT_EQ(stereo.channels(), 2);
    EXPECT_EQ(mono.sampleRate(), 8000);
    EXPECT_EQ(mono.startOffsetMs(), 0);
    EXPECT_FALSE(next(mono, 1).ok);
}

// Playback that catches up with the download takes the last chunk with what
// it holds, then stays at the end while the plot grows, until a seek.
TEST(PlayerDataDelegate, HandsOutWholeChunksInPlaceAndStopsAtTheEndUntilASeek)
{
    auto call = std::make_shared<PcmStore>();
    appendTo(*call, pcm(12000, 1));
    PlayerDataDelegate d(call, nullptr);

    Handout h = next(d, 0);
    EXPECT_TRUE(h.ok);
    EXPECT_EQ(h.data, start(call, 0));
    EXPECT_EQ(h.bytes, 16000u);
    h = next(d, 0);
    EXPECT_EQ(h.data, start(call, 1));
    // 12000 samples less the 8000 of chunk 0 leave 4000, which is 8000 bytes.
    EXPECT_EQ(h.bytes, 8000u);
    EXPECT_FALSE(next(d, 0).ok);

    appendTo(*call, pcm(8000, 3));
    // The new samples fill chunk 1 and begin chunk 2, yet the leg stays at its end.
    EXPECT_FALSE(next(d, 0).ok);

    d.seekSeconds(1);
    EXPECT_EQ(d.startOffsetMs(), 1000);
    h = next(d, 0);
    EXPECT_EQ(h.data, start(call, 1));
    EXPECT_EQ(h.bytes, 16000u);
    h = next(d, 0);
    EXPECT_EQ(h.data, start(call, 2));
    EXPECT_EQ(h.bytes, 8000u);
}

TEST(PlayerDataDelegate, SeekBeyondTheAudioLeavesBothLegsAtTheEnd)
{
    auto call = std::make_shared<PcmStore>(), call2 = std::make_shared<PcmStore>();
    appendTo(*call, pcm(20000, 1));
    appendTo(*call2, pcm(20000, 2));
    PlayerDataDelegate d(call, call2);

    d.seekSeconds(3);
    EXPECT_EQ(d.startOffsetMs(), 3000);
    // 20000 samples last 2.5 s, so second 3 has no chunk, though the offset still reports the time
    // asked for.
    EXPECT_FALSE(next(d, 0).ok);
    EXPECT_FALSE(next(d, 1).ok);

    d.seekSeconds(2);
    const Handout right = next(d, 1);
    EXPECT_EQ(right.data, start(call2, 2));
    EXPECT_EQ(right.bytes, 8000u);
}

TEST(PlayerDataDelegate, PlotWithoutChunksYieldsNothingUntilASeek)
{
    auto call = std::make_shared<PcmStore>();
    PlayerDataDelegate d(call, nullptr);
    appendTo(*call, pcm(100, 1));
    // The leg was empty when the delegate was built, and samples appended later do not wake it.
    EXPECT_FALSE(next(d, 0).ok);
    d.seekSeconds(0);
    const Handout h = next(d, 0);
    EXPECT_EQ(h.data, start(call, 0));
    EXPECT_EQ(h.bytes, 200u);
}

} // namespace

namespace {

// A seek into the middle of a second starts the first chunk handed out at
// the sample sought, on both legs; the chunks after it are whole.
TEST(PlayerDataDelegate, SeeksToTheMillisecondWithinAChunk)
{
    auto call = std::make_shared<PcmStore>(), call2 = std::make_shared<PcmStore>();
    appendTo(*call, pcm(20000, 1));
    appendTo(*call2, pcm(12000, 2));
    PlayerDataDelegate d(call, call2);

    const struct {
        int ms;
        size_t chunk;
        unsigned skipped;  // samples of that chunk passed over
        unsigned bytes[2]; // handed out on each leg
    } cases[] = {
        {1250, 1, 2000, {12000, 4000}},
        {2000, 2, 0, {8000, 0}},
        {999, 0, 7992, {16, 16}},
        {-40, 0, 0, {16000, 16000}},
    };
    // At 1250 ms the target is sample 10000: chunk 1, 2000 samples in. The left leg has 6000
    // samples left there (12000 bytes), the right 2000 (4000 bytes). One delegate serves all
    // cases, so each seek must also undo the previous position.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ms);
        d.seekMilliseconds(c.ms);
        EXPECT_EQ(d.startOffsetMs(), std::max(c.ms, 0));
        const Handout left = next(d, 0);
        ASSERT_TRUE(left.ok);
        EXPECT_EQ(left.data, start(call, c.chunk) + c.skipped * 2);
        EXPECT_EQ(left.bytes, c.bytes[0]);
        const Handout right = next(d, 1);
        // The right leg has only chunks 0 and 1, so the seek to 2000 ms must find it ended while
        // the left still plays.
        if (c.chunk < call2->chunkCount()) {
            ASSERT_TRUE(right.ok);
            EXPECT_EQ(right.bytes, c.bytes[1]);
        } else {
            EXPECT_FALSE(right.ok);
        }
        // Then whole chunks again.
        if (c.chunk + 1 < call->chunkCount()) {
            EXPECT_EQ(next(d, 0).data, start(call, c.chunk + 1));
        }
    }
}

} // namespace
