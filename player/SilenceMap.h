#pragma once

#include "audio/PlaybackProcessor.h"

#include <cstdint>
#include <memory>
#include <vector>

class PcmStore;

// Where a call is silent: the stretches longer than `minSeconds` in which
// every leg stays below its own threshold, taken from the leg's noise
// floor (the level that a tenth of its 20 ms frames stay under, raised by
// 10 dB, within -60 to -30 dBFS). A stretch to skip keeps 0.2 s at either
// end, so words are never clipped at their edges.
//
// Built up as the legs grow: update() measures the new frames and finds
// the stretches again from all of them, since the floor moves while the
// call arrives. Threads: GUI thread (the legs' writer).
class SilenceMap {
public:
    using Span = PlaybackProcessor::Span;
    static constexpr unsigned FrameSamples = 160;
    static constexpr double DefaultMinSeconds = 1.5;
    static constexpr double KeepSeconds = 0.2;

    void setMinSeconds(double seconds) { m_minSeconds = seconds; }
    void clear();
    // Measures what the legs hold now; `complete` when no more will come,
    // so a stretch at the end counts too. True when the stretches changed.
    bool update(const std::vector<std::shared_ptr<const PcmStore>>& legs, bool complete);
    // In samples, sorted.
    const std::vector<Span>& stretches() const { return m_stretches; }
    // The threshold of a leg, as a sample RMS.
    double threshold(int leg) const;

private:
    void findStretches(bool complete);

    double m_minSeconds = DefaultMinSeconds;
    std::vector<float> m_rms[2];
    std::vector<Span> m_stretches;
    uint64_t m_frames = 0; // frames measured on every leg
    bool m_complete = false;
};
