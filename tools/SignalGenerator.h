#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace rec {

// Deterministic test signals, 8000 Hz, 16-bit. Durations are rounded to
// whole samples; amplitudes are peak values, clamped to 0..32767. The same
// arguments give the same samples on every machine (the noise uses
// std::mt19937's raw output, not a library distribution).
// Throws std::invalid_argument for negative or absurd durations (over 24 h).
class SignalGenerator {
public:
    static constexpr int kRate = 8000;

    static std::vector<int16_t> sine(double frequency, double seconds, double amplitude = 16000);
    // Linear frequency sweep from `from` to `to` Hz.
    static std::vector<int16_t> sweep(double from, double to, double seconds, double amplitude = 16000);
    // White noise, uniform in [-amplitude, amplitude].
    static std::vector<int16_t> noise(double seconds, double amplitude = 32767, uint32_t seed = 1);
    static std::vector<int16_t> silence(double seconds);

    static size_t samplesFor(double seconds);
};

} // namespace rec
