/*
 * Synthesizes 16-bit PCM test signals in memory, keeping no state between calls. The duration
 * becomes a sample count first, then the amplitude, where there is one, an integer peak, so bad
 * arguments throw before a buffer is allocated. A sine is a sweep whose two ends are equal.
 */
#include "tools/SignalGenerator.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <stdexcept>

namespace rec {

namespace {

// The test is negated so that NaN fails it too. Clamping before rounding keeps the result within
// int16_t.
int peak(double amplitude)
{
    if (!(amplitude >= 0))
        throw std::invalid_argument("amplitude must not be negative");
    return static_cast<int>(std::lround(std::min(amplitude, 32767.0)));
}

} // namespace

size_t SignalGenerator::samplesFor(double seconds)
{
    if (!(seconds >= 0) || seconds > 24 * 3600)
        throw std::invalid_argument("duration must be 0 to 86400 seconds");
    return static_cast<size_t>(std::llround(seconds * kRate));
}

std::vector<int16_t> SignalGenerator::sine(double frequency, double seconds, double amplitude)
{
    return sweep(frequency, frequency, seconds, amplitude);
}

std::vector<int16_t> SignalGenerator::sweep(double from, double to, double seconds, double amplitude)
{
    if (!std::isfinite(from) || !std::isfinite(to))
        throw std::invalid_argument("frequency must be a number");
    const size_t n = samplesFor(seconds);
    const double a = peak(amplitude);
    std::vector<int16_t> out(n);
    // Phase of a linear chirp: 2 pi (f0 t + (f1 - f0) t^2 / (2 T)).
    const double duration = std::max(seconds, 1.0 / kRate);
    // Half the slope: the frequency at t is from + 2 * rate * t, which reaches `to` at the end.
    const double rate = (to - from) / (2 * duration);
    for (size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double cycles = from * t + rate * t * t;
        // Dropping whole cycles keeps the sine's argument within one turn, however long the
        // signal.
        const double phase = 2 * std::numbers::pi * (cycles - std::floor(cycles));
        out[i] = static_cast<int16_t>(std::lround(a * std::sin(phase)));
    }
    return out;
}

std::vector<int16_t> SignalGenerator::noise(double seconds, double amplitude, uint32_t seed)
{
    const size_t n = samplesFor(seconds);
    // The odd span centres on zero: peak 2 gives span 5 and samples -2..2.
    const uint32_t span = 2 * static_cast<uint32_t>(peak(amplitude)) + 1;
    std::mt19937 random(seed);
    std::vector<int16_t> out(n);
    for (size_t i = 0; i < n; ++i)
        out[i] = static_cast<int16_t>(static_cast<int>(random() % span) - static_cast<int>(span / 2));
    return out;
}

std::vector<int16_t> SignalGenerator::silence(double seconds)
{
    return std::vector<int16_t>(samplesFor(seconds), 0);
}

} // namespace rec
