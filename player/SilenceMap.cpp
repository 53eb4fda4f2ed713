/*
 * Finds the stretches of a recording in which both legs are quiet, as sample ranges that playback
 * can jump over. Each update measures the loudness of newly stored frames, then rebuilds the
 * stretches from all frames, with a limit for each leg drawn from its own quietest parts. Measured
 * frames are kept and not measured again, so the map must be cleared before it is given another
 * recording. The result of an update tells the caller whether the stretches differ from before.
 */
#include "SilenceMap.h"

#include "recording/PcmStore.h"

#include <algorithm>
#include <cmath>

static_assert(PcmStore::ChunkSamples % SilenceMap::FrameSamples == 0, "frames must not straddle chunks");

namespace {
constexpr double floorRaise = 3.16; // +10 dB
constexpr double lowestThreshold = 33.0;   // -60 dBFS
constexpr double highestThreshold = 1036.0; // -30 dBFS
} // namespace

void SilenceMap::clear()
{
    for (auto& r : m_rms)
        r.clear();
    m_stretches.clear();
    m_frames = 0;
    m_complete = false;
}

// Takes the level that about a tenth of the frames lie below as the leg's background noise and
// sets the limit 10 dB above it. A level of 50 gives 158; 5 would give 15.8 and is raised to 33;
// 500 would give 1580 and is held to 1036.
double SilenceMap::threshold(int leg) const
{
    const std::vector<float>& rms = m_rms[leg];
    if (rms.empty())
        return lowestThreshold;
    // A copy, because nth_element reorders and the frames must stay in time order.
    std::vector<float> sorted(rms);
    auto tenth = sorted.begin() + sorted.size() / 10;
    std::nth_element(sorted.begin(), tenth, sorted.end());
    return std::clamp(double(*tenth) * floorRaise, lowestThreshold, highestThreshold);
}

bool SilenceMap::update(const std::vector<std::shared_ptr<const PcmStore>>& legs, bool complete)
{
    const size_t legCount = std::min<size_t>(legs.size(), 2);
    if (legCount == 0)
        return false;
    // Frames every leg has; once complete, a shorter leg counts as silent
    // past its end.
    uint64_t frames = complete ? 0 : UINT64_MAX;
    for (size_t l = 0; l < legCount; ++l) {
        const uint64_t n = legs[l]->sampleCount() / FrameSamples;
        // With legs of 500 and 300 frames, 300 are measured while audio arrives and 500 once
        // complete.
        frames = complete ? std::max(frames, n) : std::min(frames, n);
    }
    for (size_t l = 0; l < legCount; ++l) {
        const PcmStore& leg = *legs[l];
        const uint64_t stored = leg.sampleCount();
        for (uint64_t f = m_rms[l].size(); f < frames; ++f) {
            // A frame never straddles a chunk: 160 divides 8000.
            const uint64_t begin = f * FrameSamples;
            // Less than a full frame is possible only once complete, where a shorter leg ends.
            // Missing samples count as zeros, since the mean below still divides by the full
            // frame.
            const unsigned n = unsigned(std::min<uint64_t>(FrameSamples, stored > begin ? stored - begin : 0));
            const short* samples = n > 0 ? leg.chunkData(size_t(begin / PcmStore::ChunkSamples)) + begin % PcmStore::ChunkSamples : nullptr;
            // One square can reach 2^30, so a frame's sum would overflow 32 bits.
            int64_t sum = 0;
            for (unsigned i = 0; i < n; ++i)
                sum += int32_t(samples[i]) * samples[i];
            m_rms[l].push_back(float(std::sqrt(double(sum) / FrameSamples)));
        }
    }
    // Completion alone is reason to go on: it can close the last quiet run without a new frame.
    if (frames == m_frames && complete == m_complete)
        return false;
    m_frames = frames;
    m_complete = complete;
    const std::vector<Span> before = m_stretches;
    findStretches(complete);
    return m_stretches.size() != before.size()
        || !std::equal(before.begin(), before.end(), m_stretches.begin(),
                       [](const Span& a, const Span& b) { return a.from == b.from && a.to == b.to; });
}

// Rebuilds the whole list, because new frames can shift the limits and so change what counts as
// quiet earlier on.
void SilenceMap::findStretches(bool complete)
{
    double limit[2] = {threshold(0), threshold(1)};
    // A leg without a measurement for the frame does not stand in the way, so a recording with one
    // leg works too.
    const auto quiet = [&](uint64_t f) {
        for (int l = 0; l < 2; ++l)
            if (f < m_rms[l].size() && m_rms[l][f] >= limit[l])
                return false;
        return true;
    };
    const uint64_t minFrames = uint64_t(std::ceil(m_minSeconds * PcmStore::SampleRate / FrameSamples));
    const uint64_t keep = uint64_t(KeepSeconds * PcmStore::SampleRate);
    m_stretches.clear();
    uint64_t f = 0;
    while (f < m_frames) {
        if (!quiet(f)) {
            ++f;
            continue;
        }
        uint64_t end = f;
        while (end < m_frames && quiet(end))
            ++end;
        // A quiet run at the growing end may go on: not yet.
        const bool closed = end < m_frames || complete;
        if (closed && end - f > minFrames) {
            // Some silence stays at both ends. Frames 100 up to 200, at 160 samples each, cover
            // samples 16000 to 32000, and the margin comes off each side.
            const uint64_t from = f * FrameSamples + keep;
            const uint64_t to = end * FrameSamples - keep;
            if (to > from)
                m_stretches.push_back({from, to});
        }
        f = end;
    }
}
