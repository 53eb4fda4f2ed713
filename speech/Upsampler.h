#pragma once

#include <cstddef>
#include <vector>

struct SpeexResamplerState_;

// A leg's 8 kHz samples brought to the recogniser's 16 kHz, in pieces of
// any size, with the filter's delay taken out so that a sound keeps its
// time. libspeexdsp's resampler at a quality that costs far less than the
// recognition after it.
//
// Threads: one at a time.
class Upsampler {
public:
    Upsampler();
    ~Upsampler();

    Upsampler(const Upsampler&) = delete;
    Upsampler& operator=(const Upsampler&) = delete;

    // The samples that `count` more input samples make, appended to `out`.
    void process(const short* samples, size_t count, std::vector<short>* out);
    // What is still in the filter, appended to `out`; the next process()
    // starts a new stretch.
    void flush(std::vector<short>* out);

private:
    SpeexResamplerState_* m_state = nullptr;
};
