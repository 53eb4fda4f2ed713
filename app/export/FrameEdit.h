#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

// Frames of a call at 8000 Hz, [begin, end); end may be `toTheEnd`.
struct FrameSpan {
    static constexpr uint64_t toTheEnd = std::numeric_limits<uint64_t>::max();
    uint64_t begin = 0;
    uint64_t end = toTheEnd;

    bool operator==(const FrameSpan&) const = default;
};

// What an export writes of a call's frames: the clip, a span of the call
// (all of it by default), with the redacted spans inside it replaced by
// silence or by a 1 kHz tone at -20 dBFS. The WAV writer hands it each
// block of interleaved frames before writing it; the block is changed in
// place and only its part inside the clip is written. Redactions are in
// the call's own frames, applied before the clip is cut, so a redaction
// that reaches across the clip's edge silences the part inside it.
//
// Frame rules, chosen so that a redaction never lets a sample of what it
// covers through, and a clip is the span a person typed:
//   a clip from T1 to T2 s holds frames round(T1 * 8000) up to, not
//   including, round(T2 * 8000);
//   a redaction from T1 to T2 s covers frames floor(T1 * 8000) up to, not
//   including, ceil(T2 * 8000).
// Times typed to the millisecond fall on frames (8 a millisecond) and so
// come out exact either way.
//
// A value: no state beyond its spans, any thread.
class FrameEdit {
public:
    enum class Fill { Silence, Tone };

    // Writes every frame as it is.
    FrameEdit() = default;
    // Redactions in any order, overlapping or not: they are merged.
    FrameEdit(FrameSpan clip, std::vector<FrameSpan> redactions, Fill fill);

    static uint64_t clipFrame(double seconds);
    static FrameSpan redactionFrames(double from, double to);

    bool changesNothing() const { return m_clip == FrameSpan {} && m_redactions.empty(); }
    const FrameSpan& clip() const { return m_clip; }
    // Sorted, none touching another.
    const std::vector<FrameSpan>& redactions() const { return m_redactions; }
    Fill fill() const { return m_fill; }

    // The frames written of a call of `callFrames`.
    uint64_t outputFrames(uint64_t callFrames) const;
    // The redacted spans as they fall in what is written of a call of
    // `callFrames`: cut to the clip and the call, counted from the clip's
    // start.
    std::vector<FrameSpan> writtenRedactions(uint64_t callFrames) const;

    // Redacts what lies in the spans of `frames` interleaved little-endian
    // frames of `channels` channels, the first of them frame `first` of the
    // call, and returns the part of the block to write, in frames from its
    // start (empty when the block lies outside the clip).
    FrameSpan apply(int16_t* block, int channels, uint64_t first, size_t frames) const;

    // The tone's sample at a frame of the call: its phase runs on with the
    // call, so two spans redacted side by side sound as one.
    static int16_t toneSample(uint64_t frame);

private:
    FrameSpan m_clip;
    std::vector<FrameSpan> m_redactions;
    Fill m_fill = Fill::Silence;
};
