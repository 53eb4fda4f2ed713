/*
 * Measures who talks when in a call, from the decoded samples of its legs and from its event list.
 * One threaded pass takes levels, peak and loudness; a threshold set from each leg's noise floor
 * then turns its frames into talk runs, held as sample counts until they are reported in seconds.
 * Silences come from the merged runs of all legs, overtalk from the intersection of two legs, and
 * holds from the text of the events. The finished CallMeasures is plain data that can be written
 * as JSON or as a CSV row whose columns match csvHeader().
 */
#include "recording/CallMeasures.h"

#include "recording/EventList.h"
#include "recording/PcmStore.h"
#include "recording/Recording.h"

#include <QJsonArray>

#include <ebur128.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <thread>

namespace {

constexpr unsigned frameSamples = 160; // 20 ms
constexpr unsigned stepSamples = 20;   // 2.5 ms, for the edges
// The largest magnitude of a 16-bit sample, so a sample of -32768 is exactly 0 dBFS. RMS levels
// use the same reference, which puts a full-scale sine at about -3 dBFS.
constexpr double fullScale = 32768.0;
constexpr double rate = PcmStore::SampleRate;

// scanPiece() computes a frame's index from its chunk's number and reads a frame from a single
// chunk pointer; both need whole frames per chunk.
static_assert(PcmStore::ChunkSamples % frameSamples == 0, "frames must not straddle chunks");
// talkRuns() relies on this: only when a frame is made of whole steps must a loud frame contain a
// loud step.
static_assert(frameSamples % stepSamples == 0, "steps must not straddle frames");

// Spans in samples while measuring, so that lengths compare exactly.
struct Run {
    uint64_t from;
    uint64_t to;
    uint64_t length() const { return to - from; }
};

// Negative settings count as zero, since converting a negative value to an unsigned count would
// give a huge length.
uint64_t samplesOf(double seconds)
{
    return uint64_t(std::llround(std::max(0.0, seconds) * rate));
}

// Whether a span of `length` samples is at least `minimum` long, to the
// nearest frame: the edges are found to a step or two, so that a span
// scripted at exactly the minimum may come out a few milliseconds short.
bool reaches(uint64_t length, uint64_t minimum)
{
    // With a minimum of 1600 samples, a length of 1520 rounds up to 1600 and passes, while 1519
    // rounds down to 1440 and fails.
    return (length + frameSamples / 2) / frameSamples * frameSamples >= minimum;
}

double secondsOf(uint64_t samples)
{
    return double(samples) / rate;
}

// The argument must be above zero, as the logarithm of zero is minus infinity; callers test for
// digital silence first.
double dbfsOf(double rms)
{
    return 20.0 * std::log10(rms / fullScale);
}

double rmsOf(double dbfs)
{
    return fullScale * std::pow(10.0, dbfs / 20.0);
}

// RMS of [from, from + count), clipped to what the leg holds; a step past
// the end is silent.
double rms(const PcmStore& leg, uint64_t from, unsigned count)
{
    const uint64_t stored = leg.sampleCount();
    if (from >= stored || count == 0)
        return 0;
    // The mean is taken over the samples that exist, not over `count`, so a short step at the end
    // of a leg is not made quieter by the missing part.
    const unsigned n = unsigned(std::min<uint64_t>(count, stored - from));
    int64_t sum = 0;
    uint64_t i = from;
    unsigned left = n;
    while (left > 0) {
        // A span may cross chunks, whose samples are not assumed to be adjacent in memory, so each
        // round takes what is left of one chunk and goes on at the start of the next.
        const size_t chunk = size_t(i / PcmStore::ChunkSamples);
        const unsigned offset = unsigned(i % PcmStore::ChunkSamples);
        const unsigned take = std::min(left, PcmStore::ChunkSamples - offset);
        const short* s = leg.chunkData(chunk) + offset;
        for (unsigned k = 0; k < take; ++k)
            sum += int32_t(s[k]) * s[k];
        i += take;
        left -= take;
    }
    return std::sqrt(double(sum) / n);
}

// What one pass yields for a leg. Levels and peak are in sample units, not decibels; loudness
// stays unset when it could not be measured, for example for a silent leg.
struct LegPass {
    std::vector<float> frameRms;
    double peak = 0; // largest magnitude
    std::optional<double> loudness;
};

// Chunks a worker measures at a time: long enough that the loudness
// blocks lost where two pieces meet (under 0.4 s each) do not show, a
// whole number of PcmStore's release batches.
constexpr size_t pieceChunks = 256;
constexpr unsigned largestWorkers = 8;

// A unit of work for one thread: the chunks [firstChunk, endChunk) of a leg. The worker fills in
// peak and meter; scan() owns the meter afterwards and destroys it once the leg's loudness has
// been combined.
struct Piece {
    const PcmStore* leg;
    size_t legIndex;
    size_t firstChunk;
    size_t endChunk;
    int peak = 0;
    ebur128_state* meter = nullptr;
};

// Frame levels, peak and the loudness meter of one piece; its frames go to
// their own places in `frameRms`.
void scanPiece(Piece& piece, std::vector<float>& frameRms)
{
    const PcmStore& leg = *piece.leg;
    // A null meter is tolerated: levels and peak are still measured, and scan() then leaves the
    // loudness of the whole leg unset rather than reporting it from part of the pieces.
    piece.meter = ebur128_init(1, PcmStore::SampleRate, EBUR128_MODE_I);
    // Correct because all chunks before this piece are full; only the last chunk of a leg may be
    // short. Pieces therefore write disjoint ranges of `frameRms` and need no lock.
    size_t frame = piece.firstChunk * (PcmStore::ChunkSamples / frameSamples);
    int peak = 0;
    for (size_t c = piece.firstChunk; c < piece.endChunk; ++c) {
        const short* s = leg.chunkData(c);
        const unsigned n = leg.chunkSamples(c);
        if (piece.meter)
            ebur128_add_frames_short(piece.meter, s, n);
        for (unsigned f = 0; f < n; f += frameSamples) {
            const unsigned m = std::min(frameSamples, n - f);
            int64_t sum = 0;
            for (unsigned k = 0; k < m; ++k) {
                // Widened to int before negating, since 32768 does not fit a short. A square is at
                // most 2^30, which fits an int, and the sum is kept in 64 bits.
                const int v = s[f + k];
                sum += v * v;
                peak = std::max(peak, v < 0 ? -v : v);
            }
            frameRms[frame++] = float(std::sqrt(double(sum) / m));
        }
        // The sample pointer must not be used past this point. The later edge search asks for
        // chunkData() again through rms().
        leg.release(c);
    }
    piece.peak = peak;
}

// One pass over the samples of every leg, in pieces on worker threads
// (the loudness filter costs more than the decoding it follows): frame
// levels, peak and loudness. The workers only read the legs, each its own
// chunks, and write their own pieces and frames; they are joined before
// this returns.
std::vector<LegPass> scan(const std::vector<const PcmStore*>& legs)
{
    std::vector<LegPass> passes(legs.size());
    std::vector<Piece> pieces;
    for (size_t l = 0; l < legs.size(); ++l) {
        const uint64_t stored = legs[l]->sampleCount();
        // Rounded up so that a partial last frame gets a place: 161 samples make two frames. The
        // sizing must be complete before the threads start, because they write into these vectors
        // without locking.
        passes[l].frameRms.resize(size_t((stored + frameSamples - 1) / frameSamples));
        const size_t chunks = legs[l]->chunkCount();
        for (size_t c = 0; c < chunks; c += pieceChunks)
            pieces.push_back({ legs[l], l, c, std::min(chunks, c + pieceChunks) });
    }
    std::atomic<size_t> next { 0 };
    // The atomic counter hands out every index once, so no two threads share a piece, and a thread
    // that finishes early simply takes the next one.
    const auto work = [&] {
        for (size_t i; (i = next.fetch_add(1)) < pieces.size();)
            scanPiece(pieces[i], passes[pieces[i].legIndex].frameRms);
    };
    // hardware_concurrency() may return 0 when the number is unknown, hence the lower bound of
    // one. With no pieces at all this is 0, no thread starts, and the call to work() below returns
    // at once.
    const unsigned workers = std::min<size_t>({ std::max(1u, std::thread::hardware_concurrency()), largestWorkers, pieces.size() });
    std::vector<std::thread> threads;
    // Counting starts at 1 because the calling thread is itself a worker.
    for (unsigned w = 1; w < workers; ++w)
        threads.emplace_back(work);
    work();
    for (std::thread& t : threads)
        t.join();

    for (size_t l = 0; l < legs.size(); ++l) {
        // The meters of a leg are evaluated together, so that the gating of integrated loudness
        // applies to the whole leg. Averaging a separate figure per piece would give a different
        // result.
        std::vector<ebur128_state*> meters;
        int peak = 0;
        bool metered = true;
        for (Piece& p : pieces) {
            if (p.legIndex != l)
                continue;
            peak = std::max(peak, p.peak);
            metered = metered && p.meter;
            meters.push_back(p.meter);
        }
        // Silence has no finite loudness (the library reports minus infinity), so such a leg keeps
        // an unset value.
        double lufs = 0;
        if (metered && !meters.empty()
            && ebur128_loudness_global_multiple(meters.data(), meters.size(), &lufs) == EBUR128_SUCCESS
            && std::isfinite(lufs))
            passes[l].loudness = lufs;
        passes[l].peak = peak;
    }
    // Done only after all legs have been evaluated, as the combined loudness reads the meters'
    // states.
    for (Piece& p : pieces) {
        if (p.meter)
            ebur128_destroy(&p.meter);
    }
    return passes;
}

// The level a tenth of the way up the sorted frames, taken as the background: of 1000 frames, the
// one at index 100. Fewer than ten frames give the quietest one, and no frames give 0. It works on
// a copy because nth_element() reorders, while talkRuns() needs the frames in time order.
double noiseFloor(const std::vector<float>& frameRms)
{
    if (frameRms.empty())
        return 0;
    std::vector<float> sorted(frameRms);
    auto tenth = sorted.begin() + sorted.size() / 10;
    std::nth_element(sorted.begin(), tenth, sorted.end());
    return *tenth;
}

// Talk spans from the loud frames, joined over the hangover, their edges
// found to a step, the short ones dropped.
std::vector<Run> talkRuns(const PcmStore& leg, const std::vector<float>& frameRms, double threshold,
                          const CallMeasures::Parameters& p)
{
    // Rounded down to whole frames. With at least one frame of hangover, separate runs lie two or
    // more quiet frames apart, so the edge searches below, which reach one frame outwards, cannot
    // make them overlap.
    const uint64_t hangoverFrames = samplesOf(p.hangoverSeconds) / frameSamples;
    std::vector<Run> frames; // in frames, [from, to)
    for (uint64_t f = 0; f < frameRms.size(); ++f) {
        if (frameRms[f] < threshold)
            continue;
        // The difference is the number of quiet frames between: a run ending at 11 and a loud
        // frame 14 have three (11, 12, 13). Adjacent loud frames give 0 and join even without a
        // hangover.
        if (!frames.empty() && f - frames.back().to <= hangoverFrames)
            frames.back().to = f + 1;
        else
            frames.push_back({ f, f + 1 });
    }
    const uint64_t stored = leg.sampleCount();
    const uint64_t minTalk = samplesOf(p.minTalkSeconds);
    std::vector<Run> runs;
    for (const Run& r : frames) {
        // The frame before the first loud one may hold the onset, the one
        // after the last loud one the tail; a loud frame always holds a
        // loud step, since its energy is the mean of its steps'.
        uint64_t from = r.from * frameSamples;
        // Searches forward from the frame before the run. For a run starting at frame 10 that is
        // from sample 1440; if the first loud step begins at 1580, the run starts there instead of
        // at 1600. Frame 0 has no predecessor, and subtracting one would wrap around.
        for (uint64_t s = r.from > 0 ? (r.from - 1) * frameSamples : 0; s < (r.from + 1) * frameSamples; s += stepSamples) {
            if (rms(leg, s, stepSamples) >= threshold) {
                from = s;
                break;
            }
        }
        uint64_t to = std::min(stored, r.to * frameSamples);
        const uint64_t lastStep = std::min(stored, (r.to + 1) * frameSamples);
        // Searches backward, with `s` as the exclusive end of the step under test. The start is
        // rounded up to the step grid: with 1605 samples stored it is 1620, and the result is
        // clipped back to 1605. Since r.to is at least 1, the lower bound is at least one step and
        // `s` cannot wrap below zero.
        for (uint64_t s = (lastStep + stepSamples - 1) / stepSamples * stepSamples; s >= (r.to - 1) * frameSamples + stepSamples; s -= stepSamples) {
            if (rms(leg, s - stepSamples, stepSamples) >= threshold) {
                to = std::min(stored, s);
                break;
            }
        }
        if (to > from && reaches(to - from, minTalk))
            runs.push_back({ from, to });
    }
    return runs;
}

// The union of the runs, sorted and disjoint; runs that merely touch are joined too. measureCall()
// depends on that order when it walks the gaps.
std::vector<Run> merged(std::vector<Run> runs)
{
    std::sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) { return a.from < b.from; });
    std::vector<Run> out;
    for (const Run& r : runs) {
        if (!out.empty() && r.from <= out.back().to)
            out.back().to = std::max(out.back().to, r.to);
        else
            out.push_back(r);
    }
    return out;
}

CallMeasures::Span spanOf(const Run& r)
{
    return { secondsOf(r.from), secondsOf(r.to) };
}

CallMeasures::Summary summarise(const std::vector<CallMeasures::Span>& spans, double duration)
{
    CallMeasures::Summary s;
    s.count = int(spans.size());
    for (const CallMeasures::Span& span : spans) {
        s.total += span.seconds();
        s.longest = std::max(s.longest, span.seconds());
    }
    // A call without any samples has a share of 0 instead of a division by zero.
    s.share = duration > 0 ? s.total / duration : 0;
    return s;
}

// Pairs the lines "Hold" and "Resume", compared exactly after trimming. An event's text may hold
// several lines, each handled in turn. Whatever finds no partner is kept as unmatched and adds
// nothing to the hold time.
void findHolds(const EventList& events, CallMeasures& m)
{
    bool holding = false;
    double since = 0;
    for (const EventData& e : events.events()) {
        for (const QString& line : e.text.split(u'\n')) {
            const QString text = line.trimmed();
            if (text == u"Hold") {
                // A second Hold does not restart the span: Hold at 10, Hold at 20 and Resume at 30
                // give one hold from 10 to 30 and an unmatched Hold at 20.
                if (holding) {
                    m.unmatchedHoldEvents.push_back({ e.time, text });
                } else {
                    holding = true;
                    since = e.time;
                }
            } else if (text == u"Resume") {
                // A Resume stamped earlier than its Hold gives an empty span, not a negative one.
                if (holding)
                    m.holds.push_back({ since, std::max(since, e.time) });
                else
                    m.unmatchedHoldEvents.push_back({ e.time, text });
                holding = false;
            }
        }
    }
    // A hold still open at the end has no known length, so it is listed as unmatched instead of
    // being stretched to the end of the call.
    if (holding)
        m.unmatchedHoldEvents.push_back({ since, QStringLiteral("Hold") });
    // The open Hold was appended last but may be older than other entries: Hold at 10 and again at
    // 20, without a Resume, are collected as 20, 10.
    std::sort(m.unmatchedHoldEvents.begin(), m.unmatchedHoldEvents.end(),
              [](const CallMeasures::UnmatchedEvent& a, const CallMeasures::UnmatchedEvent& b) { return a.time < b.time; });
}

// The result is still in seconds, rounded to whole milliseconds: 1.23456 becomes 1.235.
double ms(double seconds)
{
    return std::round(seconds * 1000.0) / 1000.0;
}

double share(double value)
{
    return std::round(value * 10000.0) / 10000.0;
}

// An unmeasured value becomes null; a 0 would read as full scale.
QJsonValue decibels(const std::optional<double>& value)
{
    if (!value)
        return QJsonValue(QJsonValue::Null);
    return std::round(*value * 100.0) / 100.0;
}

QJsonArray spansJson(const std::vector<CallMeasures::Span>& spans)
{
    QJsonArray a;
    for (const CallMeasures::Span& s : spans)
        a.append(QJsonArray { ms(s.from), ms(s.to) });
    return a;
}

QJsonObject summaryJson(const CallMeasures::Summary& s)
{
    return QJsonObject {
        { QStringLiteral("count"), s.count },
        { QStringLiteral("total"), ms(s.total) },
        { QStringLiteral("longest"), ms(s.longest) },
        { QStringLiteral("share"), share(s.share) },
    };
}

// QString::number() uses the C locale, so the decimal sign is a point on any system and cannot
// clash with the comma of a CSV file.
QString number(double value, int decimals)
{
    return QString::number(value, 'f', decimals);
}

QString number(const std::optional<double>& value)
{
    return value ? number(*value, 2) : QString();
}

} // namespace

QJsonObject CallMeasures::Parameters::toJson() const
{
    return QJsonObject {
        { QStringLiteral("floorRaiseDb"), floorRaiseDb },
        { QStringLiteral("leastRaiseDb"), leastRaiseDb },
        { QStringLiteral("lowestThresholdDbfs"), lowestThresholdDbfs },
        { QStringLiteral("highestThresholdDbfs"), highestThresholdDbfs },
        { QStringLiteral("hangover"), hangoverSeconds },
        { QStringLiteral("minTalk"), minTalkSeconds },
        { QStringLiteral("minSilence"), minSilenceSeconds },
        { QStringLiteral("minOvertalk"), minOvertalkSeconds },
    };
}

// The pointers must not be null, and legs beyond Recording::MaxLegs are ignored. The duration of
// the call is that of its longest leg.
CallMeasures measureCall(const std::vector<std::shared_ptr<const PcmStore>>& legs, const EventList& events,
                         const CallMeasures::Parameters& parameters)
{
    CallMeasures m;
    m.parameters = parameters;
    uint64_t length = 0;
    std::vector<std::vector<Run>> talk;
    std::vector<const PcmStore*> stores;
    for (size_t l = 0; l < legs.size() && l < size_t(Recording::MaxLegs); ++l)
        stores.push_back(legs[l].get());
    const std::vector<LegPass> passes = scan(stores);
    for (size_t l = 0; l < stores.size(); ++l) {
        const PcmStore& store = *stores[l];
        length = std::max(length, store.sampleCount());
        const LegPass& pass = passes[l];
        // For the clamp below, the lowest threshold must not exceed the highest. Example: a floor
        // of 2000 with a highest threshold of -30 dBFS (about 1036) and a least raise of 6 dB
        // gives about 3991, as the raise over the noise wins over the cap.
        const double floor = noiseFloor(pass.frameRms);
        // The highest threshold keeps soft talk over a floor taken too
        // high; it never goes under the noise itself, though.
        const double threshold = std::max(std::clamp(floor * std::pow(10.0, parameters.floorRaiseDb / 20.0),
                                                     rmsOf(parameters.lowestThresholdDbfs),
                                                     rmsOf(parameters.highestThresholdDbfs)),
                                          floor * std::pow(10.0, parameters.leastRaiseDb / 20.0));
        talk.push_back(talkRuns(store, pass.frameRms, threshold, parameters));

        CallMeasures::Leg leg;
        leg.name = Recording::legName(int(l));
        leg.duration = store.duration();
        for (const Run& r : talk.back()) {
            leg.talk.push_back(spanOf(r));
            leg.talkTime += leg.talk.back().seconds();
            leg.longestTalk = std::max(leg.longestTalk, leg.talk.back().seconds());
        }
        // A floor of digital silence reads as the lowest threshold's.
        leg.noiseFloorDbfs = floor > 0 ? dbfsOf(floor) : parameters.lowestThresholdDbfs - parameters.floorRaiseDb;
        // Finite even for digital silence, because the threshold is at least the RMS of the lowest
        // setting, which is above zero.
        leg.thresholdDbfs = dbfsOf(threshold);
        leg.loudnessLufs = pass.loudness;
        if (pass.peak > 0)
            leg.peakDbfs = dbfsOf(pass.peak);
        m.legs.push_back(leg);
    }
    m.duration = secondsOf(length);
    // A separate loop, because the duration is known only after the longest leg has been seen.
    for (CallMeasures::Leg& leg : m.legs)
        leg.talkShare = m.duration > 0 ? leg.talkTime / m.duration : 0;

    std::vector<Run> all;
    for (const std::vector<Run>& runs : talk)
        all.insert(all.end(), runs.begin(), runs.end());
    const std::vector<Run> anyone = merged(all);
    uint64_t talking = 0;
    const uint64_t minSilence = samplesOf(parameters.minSilenceSeconds);
    uint64_t quietFrom = 0;
    // Runs one round past the last talk, for the gap up to the end. In a call of 10 s with talk at
    // 1-2 s and 5-6 s, the gaps are 0-1, 2-5 and 6-10 s; with a minimum of 2 s the last two are
    // silences. The non-talk time is still 8 s, as it includes short gaps. Without any talk, the
    // whole call is one gap.
    for (size_t i = 0; i <= anyone.size(); ++i) {
        const uint64_t quietTo = i < anyone.size() ? anyone[i].from : length;
        if (quietTo > quietFrom && reaches(quietTo - quietFrom, minSilence))
            m.silences.push_back(spanOf({ quietFrom, quietTo }));
        if (i < anyone.size()) {
            talking += anyone[i].length();
            quietFrom = anyone[i].to;
        }
    }
    m.talkTime = secondsOf(talking);
    m.nonTalkTime = secondsOf(length - std::min(length, talking));
    m.silence = summarise(m.silences, m.duration);

    // Overtalk is defined here for exactly two legs; with any other number the list stays empty
    // and its summary is zero.
    if (talk.size() == 2) {
        const uint64_t minOvertalk = samplesOf(parameters.minOvertalkSeconds);
        size_t a = 0, b = 0;
        const std::vector<Run>& first = talk[0];
        const std::vector<Run>& second = talk[1];
        while (a < first.size() && b < second.size()) {
            const uint64_t from = std::max(first[a].from, second[b].from);
            const uint64_t to = std::min(first[a].to, second[b].to);
            if (to > from && reaches(to - from, minOvertalk)) {
                // The leg that began to talk later started the overtalk: talk at 1-5 s on leg 0
                // and 4-7 s on leg 1 overlap at 4-5 s, started by leg 1. Equal starts give -1 and
                // count as nobody's interruption.
                const int startedBy = first[a].from > second[b].from ? 0 : second[b].from > first[a].from ? 1 : -1;
                m.overtalks.push_back({ spanOf({ from, to }), startedBy });
                if (startedBy >= 0)
                    ++m.legs[size_t(startedBy)].interruptions;
            }
            // The span that ends first cannot meet anything later on the other leg, so it is
            // dropped, while the longer one stays and may overlap several spans. On equal ends
            // either could go first, as the remaining one has no overlap left.
            if (first[a].to < second[b].to)
                ++a;
            else
                ++b;
        }
    }
    std::vector<CallMeasures::Span> overtalkSpans;
    for (const CallMeasures::Overtalk& o : m.overtalks)
        overtalkSpans.push_back(o.span);
    m.overtalk = summarise(overtalkSpans, m.duration);

    findHolds(events, m);
    m.hold = summarise(m.holds, m.duration);
    return m;
}

CallMeasures measureCall(const Recording& recording, const CallMeasures::Parameters& parameters)
{
    std::vector<std::shared_ptr<const PcmStore>> legs;
    for (int i = 0; i < recording.legCount(); ++i)
        legs.push_back(recording.leg(i));
    return measureCall(legs, recording.events(), parameters);
}

QJsonObject CallMeasures::toJson() const
{
    QJsonArray legArray;
    for (const Leg& leg : legs) {
        legArray.append(QJsonObject {
            { QStringLiteral("name"), leg.name },
            { QStringLiteral("duration"), ms(leg.duration) },
            { QStringLiteral("talkTime"), ms(leg.talkTime) },
            { QStringLiteral("talkShare"), share(leg.talkShare) },
            { QStringLiteral("talkCount"), int(leg.talk.size()) },
            { QStringLiteral("longestTalk"), ms(leg.longestTalk) },
            { QStringLiteral("interruptions"), leg.interruptions },
            { QStringLiteral("loudnessLufs"), decibels(leg.loudnessLufs) },
            { QStringLiteral("peakDbfs"), decibels(leg.peakDbfs) },
            { QStringLiteral("noiseFloorDbfs"), decibels(leg.noiseFloorDbfs) },
            { QStringLiteral("thresholdDbfs"), decibels(leg.thresholdDbfs) },
            { QStringLiteral("talk"), spansJson(leg.talk) },
        });
    }
    QJsonObject silenceJson = summaryJson(silence);
    silenceJson.insert(QStringLiteral("spans"), spansJson(silences));
    QJsonObject overtalkJson = summaryJson(overtalk);
    QJsonArray overtalkSpans;
    // These spans are objects rather than pairs, since they also name the leg that started; null
    // stands for a simultaneous start.
    for (const Overtalk& o : overtalks) {
        overtalkSpans.append(QJsonObject {
            { QStringLiteral("from"), ms(o.span.from) },
            { QStringLiteral("to"), ms(o.span.to) },
            { QStringLiteral("startedBy"), o.startedBy >= 0 ? QJsonValue(Recording::legName(o.startedBy)) : QJsonValue(QJsonValue::Null) },
        });
    }
    overtalkJson.insert(QStringLiteral("spans"), overtalkSpans);
    QJsonObject holdJson = summaryJson(hold);
    holdJson.insert(QStringLiteral("spans"), spansJson(holds));
    QJsonArray unmatched;
    for (const UnmatchedEvent& e : unmatchedHoldEvents)
        unmatched.append(QJsonObject { { QStringLiteral("time"), ms(e.time) }, { QStringLiteral("text"), e.text } });
    holdJson.insert(QStringLiteral("unmatched"), unmatched);

    return QJsonObject {
        { QStringLiteral("duration"), ms(duration) },
        { QStringLiteral("talkTime"), ms(talkTime) },
        { QStringLiteral("nonTalkTime"), ms(nonTalkTime) },
        { QStringLiteral("nonTalkShare"), share(duration > 0 ? nonTalkTime / duration : 0) },
        { QStringLiteral("legs"), legArray },
        { QStringLiteral("silence"), silenceJson },
        { QStringLiteral("overtalk"), overtalkJson },
        { QStringLiteral("hold"), holdJson },
        { QStringLiteral("parameters"), parameters.toJson() },
    };
}

// Columns for Recording::MaxLegs legs are listed whatever the call holds, so that rows of
// different calls fit one table. Any change of fields or order must be made in csvRow() as well.
QStringList CallMeasures::csvHeader()
{
    QStringList h { QStringLiteral("duration"), QStringLiteral("legs"), QStringLiteral("talk_time"), QStringLiteral("non_talk_time") };
    for (int l = 0; l < Recording::MaxLegs; ++l) {
        const QString leg = Recording::legName(l);
        for (const char* field : { "talk_time", "talk_share", "talk_count", "interruptions", "loudness_lufs", "peak_dbfs" })
            h.append(leg + u'_' + QLatin1String(field));
    }
    for (const char* family : { "silence", "overtalk", "hold" }) {
        for (const char* field : { "count", "total", "longest", "share" })
            h.append(QLatin1String(family) + u'_' + QLatin1String(field));
    }
    h.append(QStringLiteral("hold_unmatched"));
    return h;
}

QStringList CallMeasures::csvRow() const
{
    QStringList row { number(duration, 3), QString::number(legs.size()), number(talkTime, 3), number(nonTalkTime, 3) };
    for (size_t l = 0; l < size_t(Recording::MaxLegs); ++l) {
        if (l >= legs.size()) {
            // One empty cell for each of the six per-leg fields of csvHeader(); a different count
            // would shift all the columns after them.
            for (int i = 0; i < 6; ++i)
                row.append(QString());
            continue;
        }
        const Leg& leg = legs[l];
        row << number(leg.talkTime, 3) << number(leg.talkShare, 4) << QString::number(leg.talk.size())
            << QString::number(leg.interruptions) << number(leg.loudnessLufs) << number(leg.peakDbfs);
    }
    // The order of the summaries must stay that of the families in csvHeader().
    for (const Summary* s : { &silence, &overtalk, &hold })
        row << QString::number(s->count) << number(s->total, 3) << number(s->longest, 3) << number(s->share, 4);
    row.append(QString::number(unmatchedHoldEvents.size()));
    return row;
}

// Quotes a field only when it holds a comma, a quote or a line break, and doubles the quotes
// inside: a,"b" becomes "a,""b""".
QString csvField(const QString& text)
{
    if (!text.contains(u',') && !text.contains(u'"') && !text.contains(u'\n') && !text.contains(u'\r'))
        return text;
    QString quoted = text;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}
