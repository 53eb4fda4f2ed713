#include "RateConverter.h"

#include <speex/speex_resampler.h>

#include <algorithm>

namespace fg {

namespace {
// Silence longer than this many times the filter's length skips the filter.
constexpr uint64_t filteredSilence = 4;
// Input handed to the filter in one call.
constexpr size_t chunk = 1 << 16;
} // namespace

RateConverter::RateConverter() = default;

RateConverter::~RateConverter()
{
    if (state_)
        speex_resampler_destroy(state_);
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
        speex_resampler_destroy(state_);
    state_ = nullptr;
    rate_ = rate;
    in_ = 0;
    out_ = 0;
}

void RateConverter::run(const int16_t* in, size_t n, std::vector<int16_t>& out)
{
    while (n) {
        spx_uint32_t inLen = static_cast<spx_uint32_t>(std::min(n, chunk));
        spx_uint32_t outLen = static_cast<spx_uint32_t>(static_cast<uint64_t>(inLen) * outputRate / rate_ + 16);
        const size_t base = out.size();
        out.resize(base + outLen);
        speex_resampler_process_int(state_, 0, in, &inLen, out.data() + base, &outLen);
        out.resize(base + outLen);
        out_ += outLen;
        in += inLen;
        n -= inLen;
        if (inLen == 0 && outLen == 0)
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
        int error = 0;
        state_ = speex_resampler_init(1, rate_, outputRate, quality, &error);
        if (!state_) {
            // Out of memory: the stretch keeps its length, in silence.
            in_ += n;
            out.resize(out.size() + (target(in_) - out_));
            out_ = target(in_);
            return;
        }
        // The first sample out belongs to the first sample in.
        speex_resampler_skip_zeros(state_);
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
    const uint64_t latency = state_ ? static_cast<uint64_t>(speex_resampler_get_input_latency(state_)) : 0;
    if (state_ && n <= filteredSilence * 2 * latency) {
        // Short: through the filter, so that the sound before it dies away
        // as it would.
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
    const std::vector<int16_t> zeros(static_cast<size_t>(speex_resampler_get_input_latency(state_)), 0);
    run(zeros.data(), zeros.size(), out);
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
    speex_resampler_reset_mem(state_);
    speex_resampler_skip_zeros(state_);
}

size_t RateConverter::delay() const
{
    return state_ && !passThrough() ? static_cast<size_t>(speex_resampler_get_output_latency(state_)) : 0;
}

} // namespace fg
