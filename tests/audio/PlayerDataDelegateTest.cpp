#include "AudioTestSupport.h"

#include "audio/PlayerDataDelegate.h"

#include <gtest/gtest.h>

using namespace audiotest;

namespace {

// One piece of channel `c`, as the back-end takes it.
std::vector<short> piece(PlayerDataDelegate& d, int c)
{
    const char* data = nullptr;
    unsigned bytes = 0;
    if (!d.nextChunk(&data, &bytes, c))
        return {};
    const short* s = reinterpret_cast<const short*>(data);
    return std::vector<short>(s, s + bytes / 2);
}

std::vector<short> slice(const std::vector<short>& v, size_t from, size_t n)
{
    std::vector<short> out(n, 0);
    for (size_t i = 0; i < n && from + i < v.size(); ++i)
        out[i] = v[from + i];
    return out;
}

TEST(PlayerDataDelegate, ReportsItsFormat)
{
    auto call = std::make_shared<PcmStore>(), call2 = std::make_shared<PcmStore>();
    PlayerDataDelegate mono(call, nullptr);
    PlayerDataDelegate stereo(call, call2);
    PlayerDataDelegate none(nullptr, nullptr);
    EXPECT_EQ(mono.channels(), 1);
    EXPECT_EQ(stereo.channels(), 2);
    EXPECT_EQ(none.channels(), 0);
    EXPECT_EQ(mono.sampleRate(), 8000);
    EXPECT_EQ(mono.startOffsetMs(), 0);
    EXPECT_TRUE(piece(mono, 1).empty());
}

// The legs from the seek on, left and right in step, then silence once
// both have ended; the position stops at the end of the content.
TEST(PlayerDataDelegate, PlaysBothLegsFromTheSeekThenSilence)
{
    const std::vector<short> left = pcm(20000, 1), right = pcm(14000, 2);
    PlayerDataDelegate d(legOf(left), legOf(right));
    d.seekSeconds(1);
    EXPECT_EQ(d.startOffsetMs(), 1000);
    for (size_t at = 8000; at < 22000; at += PlayerDataDelegate::ChunkFrames) {
        ASSERT_EQ(piece(d, 0), slice(left, at, PlayerDataDelegate::ChunkFrames)) << at;
        ASSERT_EQ(piece(d, 1), slice(right, at, PlayerDataDelegate::ChunkFrames)) << at;
    }
    EXPECT_EQ(d.positionMs(1000), 2000);
    EXPECT_EQ(d.positionMs(60000), 2500);
}

// Playback that catches up with the download plays silence, and goes on
// with what arrives meanwhile.
TEST(PlayerDataDelegate, CatchingUpWithTheDownloadWaitsInSilence)
{
    auto call = std::make_shared<PcmStore>();
    const std::vector<short> first = pcm(1500, 1), later = pcm(2000, 3);
    appendTo(*call, first);
    PlayerDataDelegate d(call, nullptr);
    std::vector<short> out = piece(d, 0);
    EXPECT_EQ(slice(out, 0, 1024), slice(first, 0, 1024));
    out = piece(d, 0);
    EXPECT_EQ(slice(out, 0, 476), slice(first, 1024, 476));
    EXPECT_EQ(std::count(out.begin() + 476, out.end(), 0), 1024 - 476);
    EXPECT_EQ(d.positionMs(256), 188); // 1500 samples, rounded to ms

    appendTo(*call, later);
    EXPECT_EQ(piece(d, 0), slice(later, 0, 1024));
}

} // namespace

namespace {

// A seek into the middle of a second starts at the sample sought, on both
// legs (the shorter one silent past its end).
TEST(PlayerDataDelegate, SeeksToTheMillisecond)
{
    const std::vector<short> left = pcm(20000, 1), right = pcm(12000, 2);
    PlayerDataDelegate d(legOf(left), legOf(right));
    for (int ms : {1250, 2000, 999, -40}) {
        SCOPED_TRACE(ms);
        d.seekMilliseconds(ms);
        EXPECT_EQ(d.startOffsetMs(), std::max(ms, 0));
        const size_t at = size_t(std::max(ms, 0)) * 8;
        EXPECT_EQ(piece(d, 0), slice(left, at, PlayerDataDelegate::ChunkFrames));
        EXPECT_EQ(piece(d, 1), slice(right, at, PlayerDataDelegate::ChunkFrames));
    }
}

} // namespace
