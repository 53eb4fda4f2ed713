/*
 * Doubles the rate of one channel of samples as a stream. The resampler's state carries the
 * filter's history from one process() to the next, so pieces join without a seam. flush() feeds
 * its zeros through process() too, then readies the state for another stretch.
 */
#include "Upsampler.h"

#include <speex/speex_resampler.h>

#include <algorithm>
#include <new>

namespace {

constexpr int Quality = 5;

} // namespace

Upsampler::Upsampler()
{
    int error = 0;
    m_state = speex_resampler_init(1, 8000, 16000, Quality, &error);
    if (!m_state)
        throw std::bad_alloc();
    speex_resampler_skip_zeros(m_state);
}

Upsampler::~Upsampler()
{
    speex_resampler_destroy(m_state);
}

void Upsampler::process(const short* samples, size_t count, std::vector<short>* out)
{
    constexpr size_t piece = 4096;
    while (count > 0) {
        spx_uint32_t in = spx_uint32_t(std::min(count, piece));
        // Room for two samples out per one in, plus a margin; the call lowers it to the number
        // written.
        spx_uint32_t made = in * 2 + 16;
        const size_t at = out->size();
        out->resize(at + made);
        speex_resampler_process_int(m_state, 0, samples, &in, out->data() + at, &made);
        out->resize(at + made);
        samples += in;
        count -= in;
        if (in == 0)
            break;
    }
}

void Upsampler::flush(std::vector<short>* out)
{
    // The filter's delay in zeros pushes out the last samples.
    const std::vector<short> zeros(size_t(speex_resampler_get_input_latency(m_state)), 0);
    process(zeros.data(), zeros.size(), out);
    speex_resampler_reset_mem(m_state);
    // The reset also forgets the skip set up in the constructor.
    speex_resampler_skip_zeros(m_state);
}
