#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct SpeexResamplerState_;

namespace fg {

// Brings 16-bit mono PCM from a stream's own rate to 8000 samples per
// second, with libspeexdsp's resampler.
//
// The filter's delay is taken out: the first sample out belongs to the
// first sample in, and end() drains the filter. Every stretch at one rate
// comes out at exactly floor(samples in x 8000 / rate) samples, counted from
// the start of the stretch, so that long streams keep their length to the
// sample and two legs at different rates stay together. At 8000 Hz nothing
// is filtered: the samples are copied as they are.
//
// Output is appended to the caller's vector. Owned by one output pin; not
// thread-safe.
class RateConverter {
public:
    static constexpr uint32_t outputRate = 8000;
    // libspeexdsp's quality scale 0..10. At 5 a speech band resampled from
    // any rate is within 80 dB of sox's resampling, at half the cost of 8
    // (bench/export-codecs).
    static constexpr int quality = 5;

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
    SpeexResamplerState_* state_ = nullptr;
    // Since the start of this rate.
    uint64_t in_ = 0;
    uint64_t out_ = 0;
};

} // namespace fg
