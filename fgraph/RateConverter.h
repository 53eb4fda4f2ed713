#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct soxr;

namespace fg {

// Brings 16-bit mono PCM from a stream's own rate to 8000 samples per
// second, with libsoxr's linear-phase resampler, one thread, no dither.
//
// The filter's delay is taken out: the first sample out belongs to the
// first sample in, and end() drains the filter. Every stretch at one rate
// comes out at exactly floor(samples in x 8000 / rate) samples, counted from
// the start of the stretch, so that long streams keep their length to the
// sample and two legs at different rates stay together. At 8000 Hz nothing
// is filtered: the samples are copied as they are.
//
// The filter is steep (flat to 3.8 kHz, nothing above 4 kHz), so it holds
// back about 70 ms of output at 44.1 kHz (delay()) until more input comes
// or end() drains it.
//
// Output is appended to the caller's vector. Owned by one output pin; not
// thread-safe.
class RateConverter {
public:
    static constexpr uint32_t outputRate = 8000;
    // libsoxr's high-quality recipe at 16 bits' precision, its passband
    // widened from 0.913 to 0.95 of 4 kHz: at 0.913 the rates of the
    // 44.1 kHz family droop 0.005 dB at 3.4 kHz, 64 dB off sox's `rate -v`;
    // at 0.95 every rate is within 85 dB of it in the speech band, and 20
    // to 30 times as fast as libspeexdsp at quality 5 was at 44.1 kHz
    // (bench/export-resampled).
    static constexpr double passbandEnd = 0.95;

    RateConverter();
    ~RateConverter();
    RateConverter(const RateConverter&) = delete;
    RateConverter& operator=(const RateConverter&) = delete;

    // Rates a stream may have: 1 Hz up to what FLAC can state.
    static bool validRate(uint64_t rate) { return rate >= 1 && rate <= 1048575; }

    uint32_t rate() const { return rate_; }
    bool passThrough() const { return rate_ == outputRate; }

    // What follows comes at `rate`; a change of rate ends the stretch at the
    // old one first (its last samples go to `out`).
    void setRate(uint32_t rate, std::vector<int16_t>& out);
    void convert(const int16_t* in, size_t n, std::vector<int16_t>& out);
    // `n` samples of silence at the stream's rate. Returns how many samples
    // of silence to put after what was appended to `out` (long stretches of
    // silence are not filtered, and not materialised).
    uint64_t silence(uint64_t n, std::vector<int16_t>& out);
    // Drains the filter: the stretch's last samples go to `out`.
    void end(std::vector<int16_t>& out);

    // 8 kHz samples the filter holds back until more input or end().
    size_t delay() const;

private:
    void run(const int16_t* in, size_t n, std::vector<int16_t>& out);
    uint64_t target(uint64_t in) const;

    uint32_t rate_ = outputRate;
    // Made on the first samples at a rate other than 8000.
    soxr* state_ = nullptr;
    // Since the start of this rate.
    uint64_t in_ = 0;
    uint64_t out_ = 0;
};

} // namespace fg
