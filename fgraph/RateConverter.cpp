#include "RateConverter.h"

#include <soxr.h>

#include <algorithm>

namespace fg {

namespace {
// Silence longer than this (a tenth of a second at the stream's rate) skips
// the filter; shorter silence goes through it, so that the sound before it
// dies away as it would.
constexpr uint64_t filteredSilenceDivisor = 10;
// Input handed to the filter in one call.
constexpr size_t chunk = 1 << 16;

soxr_t makeResampler(uint32_t rate)
{
    soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_INT16_I);
    // The same input gives the same output, run after run.
    io.flags |= SOXR_NO_DITHER;
    soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    quality.passband_end = RateConverter::passbandEnd;
    // 16-bit samples out: a filter of 20 bits' precision costs half as
    // much again for nothing they can hold.
    quality.precision = 16;
    // One thread: decoding is spread over cores by the decoders themselves.
    soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
    // Small DFT blocks: less output held back between calls, at no cost in
    // speed at these ratios.
    runtime.log2_min_dft_size = 8;
    runtime.log2_large_dft_size = 10;
    soxr_error_t error = nullptr;
    soxr_t s = soxr_create(rate, RateConverter::outputRate, 1, &error, &io, &quality, &runtime);
    if (error) {
        soxr_delete(s);
        return nullptr;
    }
    return s;
}
} // namespace

RateConverter::RateConverter() = default;

RateConverter::~RateConverter()
{
    if (state_)
        soxr_delete(state_);
}

uint64_t RateConverter::target(uint64_t in) const
{
    return static_cast<uint64_t>(static_cast<unsigned __int128>(in) * outputRate / rate_);
}

void RateConverter::setRate(uint32_t rate, std::vector<int16_t>& out)
{
    if (rate == rate_ || !validRate(rate))
        return;
    end(out);
    if (state_)
        soxr_delete(state_);
    state_ = nullptr;
    rate_ = rate;
    in_ = 0;
    out_ = 0;
}

void RateConverter::run(const int16_t* in, size_t n, std::vector<int16_t>& out)
{
    // A null `in` drains the filter.
    const bool draining = in == nullptr;
    while (n || draining) {
        const size_t inLen = std::min(n, chunk);
        const size_t room = static_cast<size_t>(static_cast<uint64_t>(inLen) * outputRate / rate_) + 1024;
        const size_t base = out.size();
        out.resize(base + room);
        size_t used = 0, made = 0;
        const soxr_error_t error = soxr_process(state_, in, inLen, draining ? nullptr : &used,
                                                out.data() + base, room, &made);
        out.resize(base + made);
        out_ += made;
        if (error)
            break; // the stretch is padded to its length by end()
        if (draining) {
            if (made < room)
                break;
            continue;
        }
        in += used;
        n -= used;
        if (used == 0 && made == 0)
            break; // the filter takes nothing more; never seen, but no spinning
    }
}

void RateConverter::convert(const int16_t* in, size_t n, std::vector<int16_t>& out)
{
    if (passThrough()) {
        out.insert(out.end(), in, in + n);
        in_ += n;
        out_ += n;
        return;
    }
    if (!state_) {
        state_ = makeResampler(rate_);
        if (!state_) {
            // Out of memory: the stretch keeps its length, in silence.
            in_ += n;
            out.resize(out.size() + (target(in_) - out_));
            out_ = target(in_);
            return;
        }
    }
    run(in, n, out);
    in_ += n;
}

uint64_t RateConverter::silence(uint64_t n, std::vector<int16_t>& out)
{
    if (passThrough()) {
        in_ += n;
        out_ += n;
        return n;
    }
    if (state_ && n <= rate_ / filteredSilenceDivisor) {
        const std::vector<int16_t> zeros(static_cast<size_t>(n), 0);
        run(zeros.data(), zeros.size(), out);
        in_ += n;
        return 0;
    }
    end(out);
    const uint64_t count = target(in_ + n) - target(in_);
    in_ += n;
    out_ += count;
    return count;
}

void RateConverter::end(std::vector<int16_t>& out)
{
    if (passThrough() || !state_)
        return;
    const size_t before = out.size();
    run(nullptr, 0, out);
    // The stretch comes out at its exact length.
    const uint64_t want = target(in_);
    if (out_ > want) {
        const size_t drop = static_cast<size_t>(std::min<uint64_t>(out_ - want, out.size() - before));
        out.resize(out.size() - drop);
        out_ -= drop;
    }
    if (out_ < want) {
        out.resize(out.size() + static_cast<size_t>(want - out_), 0);
        out_ = want;
    }
    soxr_clear(state_);
}

size_t RateConverter::delay() const
{
    if (!state_ || passThrough())
        return 0;
    return static_cast<size_t>(soxr_delay(state_));
}

} // namespace fg
