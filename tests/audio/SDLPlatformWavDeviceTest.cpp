/*
 * Checks the SDL back-end from two sides. The disk tests run a whole WavDevice on SDL's disk
 * driver, wait for its position reports to reach the end of the legs, then compare the raw file
 * sample by sample with the PCM put in. The DirectFill tests bypass SDL's own pulling: they open
 * the back-end, pause it and call fill() themselves, so the bytes per request, the elapsed time
 * and the printed lines can be predicted exactly. Both rely on pcm() never yielding zero, which
 * makes a zero sample mean silence.
 */
#include "AudioTestSupport.h"

#include "audio/AudioLock.h"
#include "audio/SDLPlatformWavDevice.h"
#include "audio/WavDevice.h"
#include "audio/PlayerDataDelegate.h"

#include <QSignalSpy>
#include <QTest>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

using namespace audiotest;

namespace {

struct DiskCase {
    const char* name;
    unsigned left;  // samples of "call"
    unsigned right; // samples of "call2", 0 for mono
    int seek;       // seconds
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in failures
// instead of its raw bytes.
void PrintTo(const DiskCase& c, std::ostream* os)
{
    *os << c.name;
}

class DiskOutput : public ::testing::TestWithParam<DiskCase> {};

// Frame by frame, what SDL hands the driver equals each leg's sample from
// the seek on, or 0 once the leg has ended; after the longer leg, silence.
TEST_P(DiskOutput, SdlReceivesThePlotsFromTheSeekOn)
{
    const DiskCase& c = GetParam();
    QTemporaryDir dir;
    const QString file = dir.filePath("out.raw");
    useDriver("disk", file);

    const std::vector<short> left = pcm(c.left, 1), right = pcm(c.right, 2);
    const bool stereo = c.right > 0;
    const unsigned channels = stereo ? 2 : 1;
    auto delegate = std::make_unique<PlayerDataDelegate>(legOf(left), stereo ? legOf(right) : nullptr);
    delegate->seekSeconds(c.seek);

    const unsigned from = c.seek * 8000;
    // Both are unsigned, so a case's seek must lie before the end of its longer leg or the
    // subtraction wraps. StereoFromSecondOne gives from 8000 and frames 20000 - 8000 = 12000,
    // hence an endMs of 1000 + 1500 = 2500.
    const unsigned frames = std::max(c.left, c.right) - from;
    {
        // The scope destroys the device before the file is read back, so nothing is still writing
        // to it.
        WavDevice device;
        device.setDelegate(std::move(delegate));
        // Attached before start(), so that no early position report is missed.
        QSignalSpy reports(&device, &WavDevice::positionChanged);
        ASSERT_TRUE(device.start());
        // The position is the content's: it stops at the end of the legs,
        // while the device goes on with silence.
        const int endMs = c.seek * 1000 + int(frames / 8);
        // wait() runs the event loop and fails after two seconds without a new report, so a
        // stalled device ends the test instead of hanging it.
        while (reports.isEmpty() || reports.last().at(0).toInt() < endMs)
            ASSERT_TRUE(reports.wait(2000));
        // Lets the device run on past the content, so that the check of the tail has silence to
        // look at.
        QTest::qWait(100);
        device.reset();
    }

    const std::vector<short> out = readSamples(file);
    // Buffers SDL wrote before the stream was unpaused.
    size_t first = 0;
    // Skips whole frames, and only those silent on all channels, so left and right stay aligned.
    // The first real frame stops it, as at least one leg still has a nonzero sample there.
    while (first + channels <= out.size() && std::all_of(&out[first], &out[first] + channels, [](short s) { return s == 0; }))
        first += channels;
    // Must be fatal: the loop below indexes `out` without a bounds check.
    ASSERT_GE(out.size() - first, size_t(frames) * channels);

    for (unsigned i = 0; i < frames; ++i) {
        const unsigned s = from + i;
        const short wantLeft = s < c.left ? left[s] : 0;
        const short wantRight = s < c.right ? right[s] : 0;
        const short* got = &out[first + size_t(i) * channels];
        if (got[0] != wantLeft || (stereo && got[1] != wantRight)) {
            ADD_FAILURE() << "frame " << i << ": got " << got[0] << "/" << (stereo ? got[1] : 0)
                          << ", want " << wantLeft << "/" << wantRight;
            // One mismatch usually means a shift, which would otherwise report thousands of
            // frames.
            break;
        }
    }
    const auto tail = out.begin() + first + size_t(frames) * channels;
    EXPECT_EQ(std::count(tail, out.end(), 0), out.end() - tail) << "sound after the end of the plots";
}

INSTANTIATE_TEST_SUITE_P(Legs, DiskOutput,
                         ::testing::Values(DiskCase {"Mono", 20000, 0, 0},
                                           DiskCase {"RightLegShorter", 20000, 12000, 0},
                                           DiskCase {"LeftLegShorter", 10000, 22000, 0},
                                           DiskCase {"MonoFromSecondTwo", 26000, 0, 2},
                                           DiskCase {"StereoFromSecondOne", 20000, 18000, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// Calls fill() directly: the stream is opened on the dummy driver and
// paused, so SDL itself calls no fill meanwhile.
class DirectFill : public ::testing::Test {
protected:
    // Leaves the back-end open, paused and with its elapsed time at zero, and the delegate at its
    // start. The caller keeps ownership of `d`, which has to outlive the open stream.
    void openPaused(PlayerDataDelegate* d)
    {
        useDriver("dummy");
        backend = std::make_unique<SDLPlatformWavDevice>();
        ASSERT_TRUE(backend->open(d));
        backend->reset();
        // SDL may have pulled a buffer before the pause.
        d->seekSeconds(0);
    }
    // The same for a ChunkDelegate, which is taken back to its start with rewind() instead of a
    // seek.
    void openPaused(ChunkDelegate* d)
    {
        useDriver("dummy");
        backend = std::make_unique<SDLPlatformWavDevice>();
        ASSERT_TRUE(backend->open(d));
        backend->reset();
        d->rewind();
    }
    std::vector<short> fill(int bytes)
    {
        // Filled with a nonzero pattern, so samples that fill() leaves unwritten cannot pass for
        // silence.
        std::vector<short> out(bytes / 2, 0x5555);
        // Stands in for the lock SDL holds while its audio thread runs the callback.
        AudioLock lock;
        backend->fill(reinterpret_cast<unsigned char*>(out.data()), bytes);
        return out;
    }
    std::unique_ptr<SDLPlatformWavDevice> backend;
};

TEST_F(DirectFill, EveryRequestCountsItsWholeDurationEvenWhenSilent)
{
    auto call = std::make_shared<PcmStore>(), call2 = std::make_shared<PcmStore>();
    appendTo(*call, pcm(800, 1));
    appendTo(*call2, pcm(800, 2));
    for (bool stereo : {false, true}) {
        SCOPED_TRACE(stereo ? "stereo" : "mono");
        PlayerDataDelegate delegate(call, stereo ? call2 : nullptr);
        openPaused(&delegate);
        // 1024 frames take 2 bytes each in mono and 4 in stereo. At 8000 Hz they last 1024 / 8 =
        // 128 ms, the step expected below. The legs hold 800 samples, so the first request already
        // runs past their end and the next two are pure silence.
        const int request = stereo ? 4096 : 2048; // 1024 frames
        testing::internal::CaptureStdout();
        for (int i = 1; i <= 3; ++i) {
            fill(request);
            EXPECT_EQ(backend->elapsedMs(), 128 * i);
        }
        testing::internal::GetCapturedStdout();
        // The delegate lives for one pass of the loop, so the back-end reading from it has to go
        // first.
        backend.reset();
    }
}

TEST_F(DirectFill, MonoOutOfChunksGivesSilenceAndOneLinePerRequest)
{
    auto call = std::make_shared<PcmStore>();
    const std::vector<short> samples = pcm(800, 1);
    appendTo(*call, samples);
    ChunkDelegate delegate(call);
    openPaused(&delegate);

    testing::internal::CaptureStdout();
    std::vector<short> out = fill(2048);
    // The 800 samples fill part of the request; asking for the next chunk fails once, and the
    // remaining 224 samples are zeroed rather than asked for again.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error getting ch 1 chunk\n");
    EXPECT_TRUE(std::equal(samples.begin(), samples.end(), out.begin()));
    EXPECT_EQ(std::count(out.begin() + 800, out.end(), 0), 1024 - 800);

    testing::internal::CaptureStdout();
    out = fill(2048);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error getting ch 1 chunk\n");
    EXPECT_EQ(std::count(out.begin(), out.end(), 0), 1024);

    // A closed stream is silent and no longer counts.
    backend->close();
    testing::internal::CaptureStdout();
    out = fill(2048);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(std::count(out.begin(), out.end(), 0), 1024);
    // Two requests of 128 ms before the close; the third adds nothing.
    EXPECT_EQ(backend->elapsedMs(), 256);
}

TEST_F(DirectFill, StereoPadsTheEndedLegAndReportsItOnEveryPass)
{
    auto call = std::make_shared<PcmStore>(), call2 = std::make_shared<PcmStore>();
    const std::vector<short> left = pcm(24000, 1), right = pcm(12000, 2);
    appendTo(*call, left);
    appendTo(*call2, right);
    ChunkDelegate delegate(call, call2);
    openPaused(&delegate);

    // Four seconds in one request: chunks 0 and 1 of both legs, chunk 2 of
    // the left alone, then both legs exhausted in mid-request.
    testing::internal::CaptureStdout();
    // 4 seconds of 8000 frames at 4 bytes a frame: 128000 bytes, or 32000 frames.
    const std::vector<short> out = fill(4 * 8000 * 4);
    // The first line belongs to the third second, where the left leg still has a chunk; the other
    // two belong to the fourth, where both fail. The right leg's half-filled second chunk is
    // padded without a line.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Error getting ch 2 chunk\nError getting ch 1 chunk\nError getting ch 2 chunk\n");
    for (unsigned i = 0; i < 32000; ++i) {
        const short wantLeft = i < left.size() ? left[i] : 0;
        const short wantRight = i < right.size() ? right[i] : 0;
        if (out[2 * i] != wantLeft || out[2 * i + 1] != wantRight) {
            ADD_FAILURE() << "frame " << i << ": got " << out[2 * i] << "/" << out[2 * i + 1];
            break;
        }
    }
    EXPECT_EQ(backend->elapsedMs(), 4000);
}

TEST_F(DirectFill, ResumeIfFreshUnpausesOnlyBeforeTheFirstRequest)
{
    auto call = std::make_shared<PcmStore>();
    appendTo(*call, pcm(8000, 1));
    PlayerDataDelegate delegate(call, nullptr);
    openPaused(&delegate);
    EXPECT_EQ(SDL_GetAudioStatus(), SDL_AUDIO_PAUSED);

    // Counts as the first request although the stream is paused, so the resume that follows has to
    // leave it paused.
    fill(2048);
    backend->resumeIfFresh();
    EXPECT_EQ(SDL_GetAudioStatus(), SDL_AUDIO_PAUSED);

    // Makes the stream fresh again, so the same call now unpauses it.
    backend->reset();
    backend->resumeIfFresh();
    EXPECT_EQ(SDL_GetAudioStatus(), SDL_AUDIO_PLAYING);

    // The stream now runs: close it while the plot and the delegate it
    // reads still exist.
    backend.reset();
}

} // namespace
