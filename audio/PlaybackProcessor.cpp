/*
 * Renders output in blocks of at most 256 frames. readContent() fetches the legs at m_read, taking
 * skips and the loop into account and levelling if asked; the block then goes to mix() directly,
 * or through the stretcher once a rate other than 1 has started it. m_read counts content frames
 * and m_out output frames, and render() ties the two together by marking each block in m_clock.
 * seek() sets both positions and drops what the stretcher holds, but keeps the settings, loop,
 * skips and leveller state.
 */
#include "PlaybackProcessor.h"

#include "PcmSource.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

short toSample(double x)
{
    // A value of 1.0 becomes 32768 and is held to 32767, so two loud legs added together saturate
    // instead of wrapping round.
    const long v = std::lrint(x * 32768.0);
    return short(std::clamp(v, -32768L, 32767L));
}

} // namespace

// With no source m_legs is still 1, but readContent() then gets a limit of 0 and returns before
// readRaw() would use the null pointer.
PlaybackProcessor::PlaybackProcessor(std::shared_ptr<const PcmSource> source, int sampleRate)
    : m_source(std::move(source))
    , m_legs(std::clamp(m_source ? m_source->legCount() : 0, 1, 2))
    , m_outputChannels(m_legs)
    , m_stretcher(m_legs, sampleRate)
    , m_leveller {Leveller(sampleRate), Leveller(sampleRate)}
    , m_in(size_t(BlockFrames) * 2)
    , m_stretched(size_t(BlockFrames) * 2)
    , m_peek(size_t(BlockFrames) * 2)
    , m_raw(BlockFrames)
{
    m_clock.reset(0);
}

PlaybackProcessor::~PlaybackProcessor() = default;

void PlaybackProcessor::seek(uint64_t frame)
{
    m_read = frame;
    m_out = 0;
    m_stretcher.clear();
    m_stretching = false;
    m_flushed = false;
    m_crossfadeLeft = 0;
    m_clock.reset(frame);
}

void PlaybackProcessor::setSettings(const ListeningSettings& settings)
{
    m_settings = settings;
    m_settings.rate = ListeningSettings::clampRate(settings.rate);
    if (m_stretching)
        m_stretcher.setTempo(m_settings.rate);
}

void PlaybackProcessor::setLoop(std::optional<Span> loop)
{
    // An empty or reversed range means no loop: applyLoopRamps() takes the length as an unsigned
    // difference, which would wrap.
    if (loop && loop->to <= loop->from)
        loop.reset();
    m_loop = loop;
}

void PlaybackProcessor::setSkips(std::vector<Span> skips)
{
    m_skips.swap(skips);
}

unsigned PlaybackProcessor::takeSkips(Span* last)
{
    const unsigned n = m_skipCount;
    m_skipCount = 0;
    if (last && n > 0)
        *last = m_lastSkip;
    return n;
}

void PlaybackProcessor::startStretching()
{
    m_stretcher.clear();
    m_stretcher.setTempo(m_settings.rate);
    m_stretching = true;
    m_flushed = false;
    // The stretcher's first output is blended with what the copy would
    // have played next, so the switch cannot click.
    m_crossfadeLeft = CrossfadeFrames;
    m_crossfadeRead = m_read;
}

void PlaybackProcessor::readRaw(uint64_t frame, float* frames, unsigned count)
{
    for (int l = 0; l < m_legs; ++l) {
        if (l < m_source->legCount())
            m_source->read(l, frame, m_raw.data(), count);
        else
            std::fill_n(m_raw.data(), count, short(0));
        for (unsigned i = 0; i < count; ++i)
            frames[size_t(i) * m_legs + l] = float(m_raw[i]) / 32768.0f;
    }
}

unsigned PlaybackProcessor::readContent(float* frames, unsigned max, uint64_t* start)
{
    uint64_t limit = UINT64_MAX;
    // A skip may end where the next begins.
    for (;;) {
        // Finds the first skip that starts after m_read, so only the one before it can cover
        // m_read; this needs the list sorted. With skips [100, 200) and [200, 300) and m_read at
        // 150, the first round moves to 200, the second to 300, and the third finds nothing more
        // to jump.
        auto next = std::upper_bound(m_skips.begin(), m_skips.end(), m_read,
                                     [](uint64_t f, const Span& s) { return f < s.from; });
        if (next != m_skips.begin() && m_read < std::prev(next)->to) {
            const Span& s = *std::prev(next);
            m_lastSkip = {m_read, s.to};
            ++m_skipCount;
            m_read = s.to;
            continue;
        }
        if (next != m_skips.end())
            limit = std::min(limit, next->from);
        break;
    }
    // From where the skips left the reading: a skip may cross a hole.
    limit = std::min(limit, m_source ? m_source->framesFrom(m_read) : 0);
    const bool inLoop = m_loop && m_read >= m_loop->from && m_read < m_loop->to;
    if (inLoop)
        limit = std::min(limit, m_loop->to);
    if (m_read >= limit)
        return 0;

    const unsigned n = unsigned(std::min<uint64_t>(max, limit - m_read));
    *start = m_read;
    readRaw(m_read, frames, n);
    // Levelling comes before the loop ramps, so the fades do not count as quieter speech in the
    // loudness estimate.
    if (m_settings.levelling)
        for (int l = 0; l < m_legs; ++l)
            m_leveller[l].process(frames + l, n, m_legs);
    if (inLoop)
        applyLoopRamps(frames, n, m_read);
    m_read += n;
    // The limit was held to the loop's end, so m_read can reach it but not pass it, and testing
    // for equality is enough.
    if (inLoop && m_read == m_loop->to)
        m_read = m_loop->from;
    return n;
}

void PlaybackProcessor::applyLoopRamps(float* frames, unsigned count, uint64_t start) const
{
    const uint64_t from = m_loop->from, to = m_loop->to;
    // The two ramps may not overlap, so each gets at most half the loop. A long loop uses 40
    // frames, with gains from 1/41 up to 40/41 and back down to 1/41; a loop of 10 frames uses 5,
    // and one of a single frame has no ramp.
    const uint64_t ramp = std::min<uint64_t>(RampFrames, (to - from) / 2);
    if (ramp == 0)
        return;
    for (unsigned i = 0; i < count; ++i) {
        const uint64_t f = start + i;
        double g = 1.0;
        if (f < from + ramp)
            g = double(f - from + 1) / double(ramp + 1);
        else if (f + ramp >= to)
            g = double(to - f) / double(ramp + 1);
        else
            continue;
        for (int l = 0; l < m_legs; ++l)
            frames[size_t(i) * m_legs + l] = float(frames[size_t(i) * m_legs + l] * g);
    }
}

void PlaybackProcessor::mix(const float* frames, unsigned count, short* left, short* right)
{
    double target[2] = {m_settings.legGain(0), m_settings.legGain(1)};
    const bool ramping = target[0] != m_gain[0] || target[1] != m_gain[1];
    for (unsigned i = 0; i < count; ++i) {
        double g[2] = {target[0], target[1]};
        if (ramping) {
            // Over the block, so muting mid-word does not click.
            const double t = double(i + 1) / count;
            // The last frame has t = 1 and lands on the target, which is why the target can be
            // stored as the applied gain below. Muting a leg at gain 1 over 256 frames starts at
            // 255/256 and ends at 0.
            for (int l = 0; l < 2; ++l)
                g[l] = m_gain[l] + (target[l] - m_gain[l]) * t;
        }
        const double a = double(frames[size_t(i) * m_legs]) * g[0];
        const double b = m_legs > 1 ? double(frames[size_t(i) * m_legs + 1]) * g[1] : 0.0;
        if (m_outputChannels == 1) {
            left[i] = toSample(a);
        } else if (m_settings.bothEars) {
            left[i] = right[i] = toSample(a + b);
        } else {
            left[i] = toSample(a);
            right[i] = toSample(b);
        }
    }
    m_gain[0] = target[0];
    m_gain[1] = target[1];
}

unsigned PlaybackProcessor::render(short* left, short* right, unsigned frames)
{
    unsigned produced = 0;
    while (produced < frames) {
        const unsigned want = std::min(frames - produced, BlockFrames);
        if (!m_stretching && m_settings.rate != 1.0)
            startStretching();

        const float* block = m_in.data();
        unsigned got = 0;
        double content = 0.0;
        double slope = 1.0;
        if (m_stretching) {
            // Feeds the stretcher until it can fill the block. When content runs out it is flushed
            // once to give up its tail; content that arrives later clears m_flushed, so the next
            // end is flushed too.
            while (m_stretcher.ready() < want) {
                uint64_t start = 0;
                const unsigned n = readContent(m_in.data(), BlockFrames, &start);
                if (n > 0) {
                    m_flushed = false;
                    m_stretcher.put(m_in.data(), n);
                } else if (!m_flushed && m_stretcher.pending() > 0) {
                    // Out of content: what the stretcher holds is the end
                    // of what there is.
                    m_stretcher.flush();
                    m_flushed = true;
                } else {
                    break;
                }
            }
            slope = m_settings.rate;
            // Works back from the reading position to the first frame about to be taken, so it
            // must come before take(). With m_read at 10000, 300 frames pending and 400 ready at
            // rate 1.5, that is 10000 - 300 - 600 = 9100.
            content = double(m_read) - m_stretcher.pending() - m_stretcher.ready() * slope;
            got = m_stretcher.take(m_stretched.data(), want);
            block = m_stretched.data();
            if (got > 0 && m_crossfadeLeft > 0) {
                const unsigned k = std::min(got, m_crossfadeLeft);
                readRaw(m_crossfadeRead, m_peek.data(), k);
                for (unsigned i = 0; i < k; ++i) {
                    // The copy's weight falls from 80/81 to 1/81, and m_crossfadeLeft carries the
                    // fade on into the next block if this one is shorter.
                    const float w = float(m_crossfadeLeft - i) / float(CrossfadeFrames + 1);
                    for (int l = 0; l < m_legs; ++l) {
                        const size_t at = size_t(i) * m_legs + l;
                        // The peeked frames are raw, so they take the leveller's present gain;
                        // running process() on them would measure the same speech twice.
                        const float copy = m_settings.levelling ? float(m_peek[at] * m_leveller[l].gain()) : m_peek[at];
                        m_stretched[at] = w * copy + (1.0f - w) * m_stretched[at];
                    }
                }
                m_crossfadeRead += k;
                m_crossfadeLeft -= k;
            }
        } else {
            uint64_t start = 0;
            got = readContent(m_in.data(), want, &start);
            content = double(start);
        }
        if (got == 0)
            break;
        mix(block, got, left + produced, right ? right + produced : nullptr);
        m_clock.mark(m_out, got, std::max(0.0, content), slope);
        m_out += got;
        produced += got;
    }

    const unsigned sound = produced;
    if (produced < frames) {
        const unsigned rest = frames - produced;
        std::memset(left + produced, 0, rest * sizeof(short));
        if (right)
            std::memset(right + produced, 0, rest * sizeof(short));
        // Slope 0 holds the content position at m_read during the silence, while m_out still
        // advances because the device plays these frames as well.
        m_clock.mark(m_out, rest, double(m_read), 0.0);
        m_out += rest;
    }
    return sound;
}
