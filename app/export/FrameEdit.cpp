/*
 * Converts typed seconds to call frames, and blanks redacted frames in blocks of samples on their
 * way out. The constructor puts the spans into sorted, merged order, which apply() needs for its
 * search. apply() counts in call frames, overwrites first and then returns the part of the block
 * inside the clip; outputFrames() and writtenRedactions() work out the same cut for a call of
 * known length.
 */
#include "app/export/FrameEdit.h"

#include <QtEndian>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr double rate = 8000.0;
// Typed decimals turn into binary fractions a hair off the frame; this
// keeps floor and ceil from stepping a whole frame for that hair.
constexpr double hair = 1e-6;

uint64_t framesOf(double frames)
{
    // Written as a negation so that NaN gives 0 too; the range must be checked before the cast,
    // which is undefined for values that do not fit.
    if (!(frames > 0))
        return 0;
    if (frames >= double(FrameSpan::toTheEnd))
        return FrameSpan::toTheEnd;
    return uint64_t(frames);
}

} // namespace

FrameEdit::FrameEdit(FrameSpan clip, std::vector<FrameSpan> redactions, Fill fill)
    : m_clip(clip)
    , m_fill(fill)
{
    std::sort(redactions.begin(), redactions.end(),
              [](const FrameSpan& a, const FrameSpan& b) { return a.begin < b.begin; });
    for (const FrameSpan& r : redactions) {
        if (r.end <= r.begin)
            continue;
        // Sorted by begin, a span can only touch the last one kept: [0, 10) and [10, 20) become
        // [0, 20).
        if (!m_redactions.empty() && r.begin <= m_redactions.back().end)
            m_redactions.back().end = std::max(m_redactions.back().end, r.end);
        else
            m_redactions.push_back(r);
    }
}

uint64_t FrameEdit::clipFrame(double seconds)
{
    return framesOf(std::round(seconds * rate));
}

FrameSpan FrameEdit::redactionFrames(double from, double to)
{
    // From 1.0001 to 1.0002 s is 8000.8 to 8001.6 frames, widened to [8000, 8002).
    return { framesOf(std::floor(from * rate + hair)), framesOf(std::ceil(to * rate - hair)) };
}

uint64_t FrameEdit::outputFrames(uint64_t callFrames) const
{
    const uint64_t end = std::min(m_clip.end, callFrames);
    return end > m_clip.begin ? end - m_clip.begin : 0;
}

std::vector<FrameSpan> FrameEdit::writtenRedactions(uint64_t callFrames) const
{
    const uint64_t end = std::min(m_clip.end, callFrames);
    std::vector<FrameSpan> out;
    for (const FrameSpan& r : m_redactions) {
        const uint64_t b = std::max(r.begin, m_clip.begin);
        const uint64_t e = std::min(r.end, end);
        if (e > b)
            out.push_back({ b - m_clip.begin, e - m_clip.begin });
    }
    return out;
}

int16_t FrameEdit::toneSample(uint64_t frame)
{
    // 1 kHz at 8000 Hz repeats every 8 frames; -20 dBFS is a tenth of full
    // scale at the peak.
    static const std::array<int16_t, 8> period = [] {
        std::array<int16_t, 8> p {};
        for (size_t i = 0; i < p.size(); ++i)
            p[i] = int16_t(std::lround(0.1 * 32767.0 * std::sin(2.0 * M_PI * double(i) / 8.0)));
        return p;
    }();
    return period[frame % period.size()];
}

FrameSpan FrameEdit::apply(int16_t* block, int channels, uint64_t first, size_t frames) const
{
    const uint64_t last = first + frames;
    // Merged spans have ascending ends as well, so a binary search finds the first one ending
    // after the block's start.
    const auto from = std::upper_bound(m_redactions.begin(), m_redactions.end(), first,
                                       [](uint64_t f, const FrameSpan& r) { return f < r.end; });
    for (auto r = from; r != m_redactions.end() && r->begin < last; ++r) {
        const uint64_t b = std::max(r->begin, first);
        const uint64_t e = std::min(r->end, last);
        int16_t* at = block + size_t(b - first) * size_t(channels);
        if (m_fill == Fill::Silence) {
            std::fill(at, at + size_t(e - b) * size_t(channels), int16_t(0));
            continue;
        }
        for (uint64_t f = b; f < e; ++f) {
            const int16_t v = qToLittleEndian(toneSample(f));
            for (int c = 0; c < channels; ++c)
                *at++ = v;
        }
    }
    // A block of frames 800 to 1200 with a clip from 1000 to the end gives { 200, 400 }; a block
    // wholly outside clamps both to one edge, so the span is empty.
    const uint64_t b = std::clamp(m_clip.begin, first, last);
    const uint64_t e = std::clamp(m_clip.end, first, last);
    return { b - first, std::max(b, e) - first };
}
