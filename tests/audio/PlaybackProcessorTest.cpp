#include "audio/PcmSource.h"
#include "audio/PlaybackProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int rate = 8000;

// Legs as functions of the frame, `frames` long.
class FunctionSource : public PcmSource {
public:
    using Leg = std::function<short(uint64_t)>;
    FunctionSource(uint64_t frames, std::vector<Leg> legs)
        : m_frames(frames)
        , m_legs(std::move(legs))
    {
    }
    int legCount() const override { return int(m_legs.size()); }
    uint64_t framesFrom(uint64_t frame) const override { return std::max(frame, m_frames); }
    void read(int leg, uint64_t frame, short* out, unsigned count) const override
    {
        for (unsigned i = 0; i < count; ++i)
            out[i] = frame + i < m_frames ? m_legs[leg](frame + i) : 0;
    }

private:
    uint64_t m_frames;
    std::vector<Leg> m_legs;
};

FunctionSource::Leg tone(double hz, double amplitude = 10000)
{
    return [hz, amplitude](uint64_t f) { return short(std::lround(amplitude * std::sin(2 * M_PI * hz * double(f) / rate))); };
}

FunctionSource::Leg constant(short v)
{
    return [v](uint64_t) { return v; };
}

// The sample values themselves: frame f holds f modulo a prime, so any
// repeated, dropped or shifted frame shows.
FunctionSource::Leg counting()
{
    return [](uint64_t f) { return short(f % 9973); };
}

struct Output {
    std::vector<short> left, right;
    uint64_t soundFrames = 0;
};

// Renders in the device's buffers of 1024 frames until the content has
// run out (a buffer with no sound) or `maxFrames`.
Output play(PlaybackProcessor& p, uint64_t maxFrames = UINT64_MAX, bool keep = true)
{
    Output o;
    std::vector<short> l(1024), r(1024);
    while (o.soundFrames < maxFrames) {
        const unsigned n = p.render(l.data(), r.data(), 1024);
        o.soundFrames += n;
        if (keep) {
            o.left.insert(o.left.end(), l.begin(), l.begin() + n);
            o.right.insert(o.right.end(), r.begin(), r.begin() + n);
        }
        if (n == 0)
            break;
    }
    return o;
}

// The strongest frequency of `v`, by a fine search around the zero
// crossings' estimate.
double dominantFrequency(const std::vector<short>& v, size_t from, size_t n)
{
    size_t crossings = 0;
    for (size_t i = from + 1; i < from + n; ++i)
        if ((v[i - 1] < 0) != (v[i] < 0))
            ++crossings;
    const double guess = crossings * rate / (2.0 * n);
    double best = guess, bestPower = -1;
    for (double f = guess * 0.9; f <= guess * 1.1; f += guess * 0.001) {
        double re = 0, im = 0;
        for (size_t i = 0; i < n; ++i) {
            re += v[from + i] * std::cos(2 * M_PI * f * double(i) / rate);
            im += v[from + i] * std::sin(2 * M_PI * f * double(i) / rate);
        }
        if (re * re + im * im > bestPower) {
            bestPower = re * re + im * im;
            best = f;
        }
    }
    return best;
}

TEST(PlaybackProcessor, AnHourAtTwiceTheSpeedPlaysInHalfAnHour)
{
    const uint64_t hour = uint64_t(3600) * rate;
    PlaybackProcessor p(std::make_shared<FunctionSource>(hour, std::vector {tone(300)}), rate);
    ListeningSettings s;
    s.rate = 2.0;
    p.setSettings(s);
    const Output o = play(p, UINT64_MAX, false);
    const double minutes = double(o.soundFrames) / rate / 60;
    EXPECT_NEAR(minutes, 30.0, 0.01);
    // And the clock reads the whole hour of content at the end.
    EXPECT_NEAR(p.contentAt(o.soundFrames) / rate, 3600.0, 0.05);
}

struct RateCase {
    double rate;
    double outputPerContent;
};

class AtRate : public ::testing::TestWithParam<RateCase> {};

// Each speed plays a minute of content in a minute divided by the speed,
// the position counts content seconds, and a tone keeps its pitch.
TEST_P(AtRate, KeepsTheDurationTheClockAndThePitch)
{
    const RateCase c = GetParam();
    const uint64_t minute = 60 * rate;
    PlaybackProcessor p(std::make_shared<FunctionSource>(minute, std::vector {tone(440)}), rate);
    ListeningSettings s;
    s.rate = c.rate;
    p.setSettings(s);
    // Ten seconds of sound, then the rest.
    const Output first = play(p, 10 * rate);
    EXPECT_NEAR(p.contentAt(first.soundFrames) / rate, first.soundFrames * c.rate / rate, 0.05);
    const Output rest = play(p);
    EXPECT_NEAR(double(first.soundFrames + rest.soundFrames) / minute, c.outputPerContent, 0.002);
    EXPECT_NEAR(dominantFrequency(first.left, rate, rate), 440.0, 440.0 * 0.02);
}

INSTANTIATE_TEST_SUITE_P(Speeds, AtRate,
                         ::testing::Values(RateCase {0.5, 2.0}, RateCase {0.8, 1.25}, RateCase {1.0, 1.0},
                                           RateCase {1.5, 1.0 / 1.5}, RateCase {2.0, 0.5}, RateCase {3.0, 1.0 / 3}),
                         [](const auto& info) { return "Rate" + std::to_string(int(info.param.rate * 10)); });

// Changing the speed while playing: no buffer with a gap, no jump larger
// than the tone's own steepest step.
TEST(PlaybackProcessor, SpeedChangesWhilePlayingWithoutGapOrClick)
{
    const double amplitude = 10000, hz = 440;
    PlaybackProcessor p(std::make_shared<FunctionSource>(60 * rate, std::vector {tone(hz, amplitude)}), rate);
    const double steepest = amplitude * 2 * M_PI * hz / rate;
    std::vector<short> out;
    std::vector<short> l(1024), r(1024);
    ListeningSettings s;
    for (double next : {1.0, 2.0, 1.0, 0.5, 3.0, 1.3}) {
        s.rate = next;
        p.setSettings(s);
        for (int i = 0; i < 8; ++i) {
            ASSERT_EQ(p.render(l.data(), r.data(), 1024), 1024u) << "a gap at speed " << next;
            out.insert(out.end(), l.begin(), l.end());
        }
    }
    double worst = 0;
    for (size_t i = 1; i < out.size(); ++i)
        worst = std::max(worst, std::abs(double(out[i]) - out[i - 1]));
    EXPECT_LT(worst, steepest * 1.6);
}

struct MixCase {
    const char* name;
    ListeningSettings settings;
    short left, right; // expected output of legs 1000 and -3000
};

ListeningSettings mixed(std::function<void(ListeningSettings&)> change)
{
    ListeningSettings s;
    change(s);
    return s;
}

class Mix : public ::testing::TestWithParam<MixCase> {};

TEST_P(Mix, GivesTheExpectedSamplesPerChannel)
{
    const MixCase& c = GetParam();
    PlaybackProcessor p(std::make_shared<FunctionSource>(rate, std::vector {constant(1000), constant(-3000)}), rate);
    p.setSettings(c.settings);
    const Output o = play(p);
    ASSERT_EQ(o.soundFrames, uint64_t(rate));
    // Past the first block, where a changed gain glides in.
    for (size_t i = 256; i < o.left.size(); ++i) {
        ASSERT_EQ(o.left[i], c.left) << "frame " << i;
        ASSERT_EQ(o.right[i], c.right) << "frame " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Legs, Mix,
    ::testing::Values(MixCase {"AsRecorded", {}, 1000, -3000},
                      MixCase {"LeftAtHalf", mixed([](auto& s) { s.legVolume[0] = 50; }), 500, -3000},
                      MixCase {"RightDoubled", mixed([](auto& s) { s.legVolume[1] = 200; }), 1000, -6000},
                      MixCase {"LeftMuted", mixed([](auto& s) { s.legMuted[0] = true; }), 0, -3000},
                      MixCase {"RightSolo", mixed([](auto& s) { s.solo = 1; }), 0, -3000},
                      MixCase {"SoloBeatsVolume", mixed([](auto& s) { s.solo = 0; s.legVolume[0] = 150; }), 1500, 0},
                      MixCase {"BothEars", mixed([](auto& s) { s.bothEars = true; }), -2000, -2000},
                      MixCase {"BothEarsOneMuted", mixed([](auto& s) { s.bothEars = true; s.legMuted[1] = true; }), 1000, 1000},
                      MixCase {"BothEarsRightDoubledLeftSilent",
                               mixed([](auto& s) { s.bothEars = true; s.legVolume[0] = 0; s.legVolume[1] = 200; }), -6000,
                               -6000}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PlaybackProcessor, LoudSumsClipInsteadOfWrapping)
{
    PlaybackProcessor p(std::make_shared<FunctionSource>(rate, std::vector {constant(30000), constant(20000)}), rate);
    ListeningSettings s;
    s.bothEars = true;
    s.legVolume[0] = 200;
    p.setSettings(s);
    const Output o = play(p);
    EXPECT_EQ(o.left.back(), 32767);
    EXPECT_EQ(o.right.back(), 32767);
}

// The loop plays the selection's samples over and over, fading only its
// first and last 5 ms.
TEST(PlaybackProcessor, LoopRepeatsTheSelectionsSamples)
{
    const uint64_t from = 12345, to = 12345 + 5000;
    PlaybackProcessor p(std::make_shared<FunctionSource>(10 * rate, std::vector {counting()}), rate);
    p.setLoop(PlaybackProcessor::Span {from, to});
    p.seek(from);
    const Output o = play(p, 4 * (to - from));
    const uint64_t length = to - from;
    for (uint64_t i = 0; i < 4 * length; ++i) {
        const uint64_t f = from + i % length;
        if (f < from + 40 || f >= to - 40)
            continue;
        ASSERT_EQ(o.left[i], short(f % 9973)) << "output frame " << i;
    }
    // The position stays within the selection.
    EXPECT_GE(p.contentAt(3 * length + 10), double(from));
    EXPECT_LT(p.contentAt(3 * length + 10), double(to));
}

// Skipped stretches are left out exactly, and reported.
TEST(PlaybackProcessor, SkipsExactlyTheMarkedStretches)
{
    PlaybackProcessor p(std::make_shared<FunctionSource>(4 * rate, std::vector {counting()}), rate);
    p.setSkips({{1000, 9000}, {9000, 9500}, {20000, 30000}});
    const Output o = play(p);
    std::vector<short> want;
    for (uint64_t f = 0; f < 4 * rate; ++f)
        if (!(f >= 1000 && f < 9500) && !(f >= 20000 && f < 30000))
            want.push_back(short(f % 9973));
    EXPECT_EQ(o.left, want);
    PlaybackProcessor::Span last;
    EXPECT_EQ(p.takeSkips(&last), 3u); // the two touching ones count apart
    EXPECT_EQ(last.from, 20000u);
    EXPECT_EQ(last.to, 30000u);
    EXPECT_EQ(p.takeSkips(&last), 0u);
}

// Levelling: a quiet and a loud leg of on-and-off speech end up within
// 2 dB of each other, and the gain hardly moves across the pauses.
TEST(PlaybackProcessor, LevellingBringsTheLegsTogetherWithoutPumping)
{
    auto bursts = [](double amplitude) {
        return [amplitude](uint64_t f) {
            const bool talking = (f / 4000) % 3 != 2; // 1 s on, 0.5 s off
            return talking ? short(std::lround(amplitude * std::sin(2 * M_PI * 300 * double(f) / rate))) : short(0);
        };
    };
    PlaybackProcessor p(std::make_shared<FunctionSource>(30 * rate, std::vector<FunctionSource::Leg> {bursts(20000), bursts(600)}), rate);
    ListeningSettings s;
    s.levelling = true;
    p.setSettings(s);
    const Output o = play(p);
    auto rmsOf = [](const std::vector<short>& v, size_t from, size_t n) {
        double sum = 0;
        for (size_t i = from; i < from + n; ++i)
            sum += double(v[i]) * v[i];
        return std::sqrt(sum / n);
    };
    // One talking second each, late in the call: 20 s, 21.5 s, 26 s.
    std::vector<double> left, right;
    for (double t : {20.0, 21.5, 26.0}) {
        left.push_back(rmsOf(o.left, size_t(t * rate), 4000));
        right.push_back(rmsOf(o.right, size_t(t * rate), 4000));
    }
    for (size_t i = 0; i < left.size(); ++i)
        EXPECT_NEAR(20 * std::log10(left[i] / right[i]), 0.0, 2.0) << i;
    EXPECT_NEAR(20 * std::log10(left[0] / left[2]), 0.0, 0.5);
    EXPECT_NEAR(20 * std::log10(right[0] / right[2]), 0.0, 0.5);
}

} // namespace
