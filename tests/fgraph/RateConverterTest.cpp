// Conversion of a stream's rate to 8 kHz: exact lengths and a clean tone.

#include "fgraph/RateConverter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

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

std::vector<int16_t> convertAll(uint32_t rate, const std::vector<int16_t>& in)
{
    fg::RateConverter c;
    std::vector<int16_t> out;
    c.setRate(rate, out);
    c.convert(in.data(), in.size(), out);
    c.end(out);
    return out;
}

// sox's `rate -v` of `in`, unrounded and undithered, scaled to 16-bit; empty
// when sox is not installed.
std::vector<double> soxVeryHigh(uint32_t rate, const std::vector<int16_t>& in)
{
    if (std::system("command -v sox >/dev/null 2>&1") != 0)
        return {};
    char dir[] = "/tmp/rateconverter-XXXXXX";
    if (!mkdtemp(dir))
        return {};
    const std::string raw = std::string(dir) + "/in.raw", out = std::string(dir) + "/out.raw";
    FILE* f = std::fopen(raw.c_str(), "wb");
    std::fwrite(in.data(), 2, in.size(), f);
    std::fclose(f);
    const std::string cmd = "sox -D -t raw -r " + std::to_string(rate) + " -e signed -b 16 -c 1 " + raw +
                            " -t raw -e floating-point -b 32 " + out + " rate -v 8000";
    std::vector<double> got;
    if (std::system(cmd.c_str()) == 0 && (f = std::fopen(out.c_str(), "rb"))) {
        float v;
        while (std::fread(&v, 4, 1, f) == 1)
            got.push_back(double(v) * 32768);
        std::fclose(f);
    }
    std::remove(raw.c_str());
    std::remove(out.c_str());
    rmdir(dir);
    return got;
}

// Power of `x` at 8 kHz below 3.45 kHz (a 511-tap Blackman low-pass), over
// the inner part.
double speechBandPower(const std::vector<double>& x)
{
    constexpr int taps = 511;
    std::vector<double> h(taps);
    for (int k = 0; k < taps; ++k) {
        const double t = k - (taps - 1) / 2.0;
        const double w = 0.42 - 0.5 * std::cos(2 * M_PI * k / (taps - 1)) + 0.08 * std::cos(4 * M_PI * k / (taps - 1));
        h[k] = w * (t == 0 ? 2 * 3500.0 / 8000 : std::sin(2 * M_PI * 3500.0 / 8000 * t) / (M_PI * t));
    }
    double power = 0;
    for (size_t i = taps + 200; i + 200 < x.size(); ++i) {
        double y = 0;
        for (int k = 0; k < taps; ++k)
            y += h[k] * x[i - k];
        power += y * y;
    }
    return power;
}

// The amplitude of the tone `frequency` in `x` at 8 kHz, by projection.
double amplitude(const std::vector<int16_t>& x, double frequency)
{
    double s = 0, c = 0;
    const size_t from = 1000, to = x.size() - 1000;
    for (size_t i = from; i < to; ++i) {
        s += x[i] * std::sin(2 * M_PI * frequency * double(i) / 8000);
        c += x[i] * std::cos(2 * M_PI * frequency * double(i) / 8000);
    }
    return 2 * std::hypot(s, c) / double(to - from);
}

TEST(RateConverter, MatchesSoxVeryHighQualityInTheSpeechBandAndIsFlatTo3400Hz)
{
    for (uint32_t rate : {11025u, 16000u, 22050u, 32000u, 44100u, 48000u, 96000u}) {
        SCOPED_TRACE(rate);
        // Speech-band tones near full scale, and tones the filter must take
        // out (above the rates's 4.6 kHz, where nothing folds below 3.4 kHz).
        const size_t n = rate * 3;
        std::vector<int16_t> in(n);
        for (size_t i = 0; i < n; ++i) {
            double v = 0;
            for (double f : {300.0, 700.0, 1250.0, 2000.0, 2900.0, 3400.0})
                v += 4200 * std::sin(2 * M_PI * f * double(i) / rate + f);
            if (rate >= 11025)
                v += 1500 * std::sin(2 * M_PI * 5000.0 * double(i) / rate);
            if (rate >= 22050)
                v += 1500 * std::sin(2 * M_PI * 9000.0 * double(i) / rate);
            in[i] = int16_t(std::lround(v));
        }
        const std::vector<int16_t> ours = convertAll(rate, in);
        const std::vector<double> sox = soxVeryHigh(rate, in);
        if (sox.empty())
            GTEST_SKIP() << "needs sox (scripts/install-deps peers)";
        EXPECT_LE(std::abs(double(ours.size()) - double(sox.size())), 1.0);
        const size_t m = std::min(ours.size(), sox.size());
        std::vector<double> error(m);
        for (size_t i = 0; i < m; ++i)
            error[i] = ours[i] - sox[i];
        EXPECT_GT(10 * std::log10(speechBandPower(sox) / speechBandPower(error)), 80.0);

        // One tone at a time, at the band's edges and inside.
        for (double f : {100.0, 1000.0, 3400.0}) {
            const std::vector<int16_t> tone = convertAll(rate, sine(f, rate, rate * 2));
            EXPECT_NEAR(20 * std::log10(amplitude(tone, f) / 10000), 0.0, 0.01) << f << " Hz";
        }
    }
}

} // namespace
