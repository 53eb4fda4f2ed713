#include "Leveller.h"

#include <algorithm>
#include <cmath>

namespace {
// Below -50 dBFS a block is a pause or line noise.
constexpr double gatePower = 0.00316 * 0.00316;
// The time the loudness estimate takes to follow: short while it has heard
// little, then long, so a loud word does not duck the next.
constexpr double firstSeconds = 2.0;
constexpr double settleTau = 0.4;
constexpr double followTau = 4.0;
} // namespace

Leveller::Leveller(int sampleRate)
    : m_blockSamples(unsigned(std::max(1, sampleRate / 100)))
    , m_blockSeconds(double(m_blockSamples) / std::max(1, sampleRate))
{
}

void Leveller::reset()
{
    m_blockPower = 0.0;
    m_inBlock = 0;
    m_level = 0.0;
    m_heard = 0.0;
    m_gain = 1.0;
    m_step = 0.0;
}

void Leveller::process(float* samples, unsigned count, int stride)
{
    for (unsigned i = 0; i < count; ++i) {
        float& s = samples[size_t(i) * size_t(stride)];
        m_blockPower += double(s) * s;
        m_gain += m_step;
        s = float(s * m_gain);
        if (++m_inBlock == m_blockSamples)
            endBlock();
    }
}

void Leveller::endBlock()
{
    const double power = m_blockPower / m_inBlock;
    m_blockPower = 0.0;
    m_inBlock = 0;
    if (power > gatePower) {
        const double tau = m_heard < firstSeconds ? settleTau : followTau;
        const double alpha = m_level == 0.0 ? 1.0 : 1.0 - std::exp(-m_blockSeconds / tau);
        m_level += (power - m_level) * alpha;
        m_heard += m_blockSeconds;
    }
    if (m_level == 0.0) {
        m_step = 0.0;
        return;
    }
    const double goal = std::clamp(TargetRms / std::sqrt(m_level), MinGain, MaxGain);
    // Over the next block, so the gain never jumps within a waveform.
    m_step = (goal - m_gain) / m_blockSamples;
}
