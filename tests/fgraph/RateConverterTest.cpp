// Conversion of a stream's rate to 8 kHz: exact lengths and a clean tone.

#include "fgraph/RateConverter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

std::vector<int16_t> sine(double frequency, uint32_t rate, size_t n, double phase = 0)
{
    std::vector<int16_t> out(n);
    for (size_t i = 0; i < n; ++i)
        out[i] = static_cast<int16_t>(std::lround(10000 * std::sin(2 * M_PI * frequency * double(i) / rate + phase)));
    return out;
}

// Signal to error in dB over [from, to), against the ideal tone at 8 kHz.
double snr(const std::vector<int16_t>& got, double frequency, size_t from, size_t to)
{
    const std::vector<int16_t> ideal = sine(frequency, 8000, got.size());
    double signal = 0, error = 0;
    for (size_t i = from; i < to; ++i) {
        signal += double(ideal[i]) * ideal[i];
        error += (double(got[i]) - ideal[i]) * (double(got[i]) - ideal[i]);
    }
    return 10 * std::log10(signal / std::max(error, 1.0));
}

TEST(RateConverter, EveryRateComesOutAtItsExactLengthAndPitch)
{
    for (uint32_t rate : {11025u, 16000u, 22050u, 32000u, 44100u, 48000u, 96000u, 7350u}) {
        SCOPED_TRACE(rate);
        const size_t n = rate * 3 + 17; // three seconds and a bit
        const std::vector<int16_t> in = sine(1000, rate, n);
        fg::RateConverter c;
        std::vector<int16_t> out;
        c.setRate(rate, out);
        // In uneven pieces, as packets come.
        for (size_t at = 0, step = 1; at < n; at += step, step = step * 7 % 4093 + 1)
            c.convert(in.data() + at, std::min(step, n - at), out);
        c.end(out);
        ASSERT_EQ(out.size(), n * 8000 / rate);
        // The first sample out belongs to the first sample in: no delay.
        EXPECT_GT(snr(out, 1000, 200, out.size() - 200), 40.0);
    }
}

TEST(RateConverter, At8000NothingIsFilteredAndSilenceIsCountedNotMade)
{
    fg::RateConverter c;
    const std::vector<int16_t> in = sine(1000, 8000, 1000);
    std::vector<int16_t> out;
    c.convert(in.data(), in.size(), out);
    EXPECT_EQ(out, in);
    EXPECT_EQ(c.silence(123456789, out), 123456789u);
    EXPECT_EQ(out.size(), in.size());
}

TEST(RateConverter, LongSilenceAndARateChangeKeepTheTotalLength)
{
    fg::RateConverter c;
    std::vector<int16_t> out;
    uint64_t silence = 0;
    c.setRate(44100, out);
    const std::vector<int16_t> a = sine(500, 44100, 44100);
    c.convert(a.data(), a.size(), out);
    silence += c.silence(44100 * 60, out); // a minute lost
    c.convert(a.data(), a.size(), out);
    c.setRate(16000, out); // ends the stretch at 44.1 kHz
    const std::vector<int16_t> b = sine(500, 16000, 16001);
    c.convert(b.data(), b.size(), out);
    c.end(out);
    EXPECT_EQ(out.size() + silence, 8000u * 62 + 16001u / 2);
}

} // namespace
