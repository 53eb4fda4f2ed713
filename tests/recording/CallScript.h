#pragma once

// A call made from a script of talk spans on each leg: speech-like talk
// (syllables of a voiced buzz, 160..240 ms, with dips of 60..120 ms between
// them, the first starting and the last ending exactly on the script) over
// digital silence or white noise 20 dB under the talk. Written as a mu-law
// recording by the recording writer, as mkrec writes it.

#include "tools/EventStreamEncoder.h"
#include "tools/RecordingWriter.h"
#include "tools/SignalGenerator.h"
#include "tools/ULawStreamEncoder.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace calltest {

struct Span {
    double from;
    double to;
};

struct Script {
    double seconds = 0;
    int legCount = 2;
    std::vector<Span> legs[2];
    std::vector<rec::StatusEvent> events;
};

// RMS of the talk's syllables by default, near -18 dBFS.
inline constexpr double defaultTalkRms = 4000;

inline std::vector<int16_t> talkLeg(const std::vector<Span>& talk, double seconds, double snrDb, uint32_t seed,
                                    double talkRms = defaultTalkRms)
{
    constexpr double rate = rec::SignalGenerator::kRate;
    std::vector<double> out(rec::SignalGenerator::samplesFor(seconds), 0.0);
    std::mt19937 random(seed);
    // A 140 Hz buzz of twenty harmonics falling 6 dB an octave: RMS about
    // 0.42 of its peak.
    const auto buzz = [](size_t i) {
        double v = 0;
        for (int h = 1; h <= 20; ++h)
            v += std::sin(2 * M_PI * 140.0 * h * double(i) / rate) / h;
        return v;
    };
    double buzzSquares = 0;
    for (size_t i = 0; i < size_t(rate); ++i)
        buzzSquares += buzz(i) * buzz(i);
    const double gain = talkRms / std::sqrt(buzzSquares / rate);
    for (const Span& span : talk) {
        const size_t from = size_t(std::llround(span.from * rate));
        const size_t to = std::min(out.size(), size_t(std::llround(span.to * rate)));
        size_t at = from;
        while (at < to) {
            size_t end = std::min(to, at + size_t(rate * (0.16 + 0.08 * (random() % 1000) / 1000.0)));
            // Never leave a scrap too short to be a syllable before the end.
            if (to - end < size_t(rate * 0.25))
                end = to;
            const size_t ramp = size_t(rate * 0.005);
            for (size_t i = at; i < end; ++i) {
                const size_t edge = std::min(i - at, end - 1 - i);
                const double shape = edge < ramp ? 0.5 - 0.5 * std::cos(M_PI * double(edge) / double(ramp)) : 1.0;
                out[i] = gain * shape * buzz(i);
            }
            at = end + size_t(rate * (0.06 + 0.06 * (random() % 1000) / 1000.0));
            if (at >= to)
                break;
        }
    }
    std::vector<int16_t> pcm(out.size());
    std::vector<int16_t> noise;
    if (std::isfinite(snrDb)) {
        // Uniform noise of peak A has an RMS of A / sqrt(3).
        noise = rec::SignalGenerator::noise(seconds, std::sqrt(3.0) * talkRms * std::pow(10.0, -snrDb / 20), seed + 100);
    }
    for (size_t i = 0; i < out.size(); ++i) {
        const double v = out[i] + (i < noise.size() ? noise[i] : 0);
        pcm[i] = int16_t(std::clamp(std::lround(v), -32768L, 32767L));
    }
    return pcm;
}

// The call as a recording file's bytes, its legs mu-law; snrDb infinite
// for no noise.
inline std::vector<uint8_t> writeCall(const Script& script, double snrDb = INFINITY, double talkRms = defaultTalkRms)
{
    rec::RecordingWriter writer;
    for (int l = 0; l < script.legCount; ++l)
        writer.add(rec::ULawStreamEncoder().encode(talkLeg(script.legs[l], script.seconds, snrDb, uint32_t(7 + l), talkRms)));
    if (!script.events.empty())
        writer.add(rec::EventStreamEncoder::status(script.events));
    return writer.bytes();
}

} // namespace calltest
