// Decoding a 10-minute recording of each voice format through the graph of
// a download (splitter, decoder or transcoder, queue sink, leg store),
// next to the codec decoding the same packets on its own, in the same run.
// Target: the graph adds under 10% to the codec's own time.
//
// Counters: graph_xRT and codec_xRT are seconds of audio decoded per second;
// overhead_pct is the graph's time over the codec's, less 100; plot_pct is
// what appending the decoded samples to a leg store takes on its own,
// in percent of the codec's time (part of the graph's overhead).

#include "fgraph/ULaw2LinearTranscoder.h"
#include "tests/recording/RecordingDecoder.h"
#include "tools/FlacStreamEncoder.h"
#include "tools/RecordingWriter.h"
#include "tools/SpeexStreamEncoder.h"
#include "tools/ULawStreamEncoder.h"

#include <FLAC++/decoder.h>
#include <speex/speex.h>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

namespace {

constexpr double Seconds = 600;

// Speech-like: two formants under a syllable envelope, pauses, a little
// noise (so that FLAC has something to code).
std::vector<int16_t> voice()
{
    const size_t n = static_cast<size_t>(Seconds * 8000);
    std::vector<int16_t> out(n);
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> noise(-150, 150);
    for (size_t i = 0; i < n; ++i) {
        const double t = double(i) / 8000;
        const double level = (int(t) % 7 == 3) ? 0.02 : 0.3 + 0.25 * std::sin(t * 0.37);
        const double envelope = 0.5 + 0.5 * std::sin(t * 2 * M_PI * 3.1);
        const double s = 0.7 * std::sin(t * 2 * M_PI * 220) + 0.3 * std::sin(t * 2 * M_PI * 630);
        out[i] = static_cast<int16_t>(26000 * level * envelope * s + noise(rng));
    }
    return out;
}

struct Encoded {
    rec::EncodedStream stream;
    std::vector<uint8_t> file;
};

Encoded record(rec::EncodedStream stream)
{
    rec::RecordingWriter writer;
    writer.add(stream);
    return {writer.stream(0), writer.bytes()};
}

const Encoded& ulawRecording()
{
    static const Encoded r = record(rec::ULawStreamEncoder().encode(voice()));
    return r;
}
const Encoded& speexRecording()
{
    static const Encoded r = record(rec::SpeexStreamEncoder().encode(voice()));
    return r;
}
const Encoded& flacRecording()
{
    static const Encoded r = record(rec::FlacStreamEncoder().encode({voice()}));
    return r;
}

// The graph's diagnostics ("blocking") would fill the benchmark's report.
struct QuietStdout {
    QuietStdout()
        : saved(dup(1))
    {
        std::fflush(stdout);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        close(null);
    }
    ~QuietStdout()
    {
        std::fflush(stdout);
        dup2(saved, 1);
        close(saved);
    }
    int saved;
};

// The codecs alone write straight into a buffer that already has room.

size_t decodeULawAlone(const rec::EncodedStream& s, std::vector<int16_t>& out)
{
    int16_t* o = out.data();
    for (size_t p = s.headerPackets; p < s.packets.size(); ++p)
        for (uint8_t b : s.packets[p].data)
            *o++ = fg::decodeULaw(b);
    return static_cast<size_t>(o - out.data());
}

size_t decodeSpeexAlone(const rec::EncodedStream& s, std::vector<int16_t>& out)
{
    void* dec = speex_decoder_init(&speex_nb_mode);
    SpeexBits bits;
    speex_bits_init(&bits);
    size_t n = 0;
    for (size_t p = s.headerPackets; p < s.packets.size(); ++p) {
        const auto& d = s.packets[p].data;
        speex_bits_read_from(&bits, reinterpret_cast<const char*>(d.data()), static_cast<int>(d.size()));
        if (speex_decode_int(dec, &bits, out.data() + n) == 0)
            n += 160;
    }
    speex_bits_destroy(&bits);
    speex_decoder_destroy(dec);
    return n;
}

// libFLAC over the packets joined into the native stream they carry.
class FlacAlone : public FLAC::Decoder::Stream {
public:
    FlacAlone(const rec::EncodedStream& s, std::vector<int16_t>& out)
        : out_(out)
    {
        for (size_t p = 0; p < s.packets.size(); ++p)
            bytes_.insert(bytes_.end(), s.packets[p].data.begin() + (p == 0 ? 9 : 0), s.packets[p].data.end());
    }
    size_t run()
    {
        written_ = 0;
        offset_ = 0;
        init();
        process_until_end_of_stream();
        finish();
        return written_;
    }

protected:
    FLAC__StreamDecoderReadStatus read_callback(FLAC__byte buffer[], size_t* bytes) override
    {
        const size_t n = std::min(*bytes, bytes_.size() - offset_);
        std::memcpy(buffer, bytes_.data() + offset_, n);
        offset_ += n;
        *bytes = n;
        return n ? FLAC__STREAM_DECODER_READ_STATUS_CONTINUE : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
    }
    FLAC__StreamDecoderWriteStatus write_callback(const FLAC__Frame* frame, const FLAC__int32* const buffer[]) override
    {
        int16_t* o = out_.data() + written_;
        for (unsigned i = 0; i < frame->header.blocksize; ++i)
            o[i] = static_cast<int16_t>(buffer[0][i]);
        written_ += frame->header.blocksize;
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }
    void error_callback(FLAC__StreamDecoderErrorStatus) override {}

private:
    std::vector<int16_t>& out_;
    std::vector<uint8_t> bytes_;
    size_t offset_ = 0;
    size_t written_ = 0;
};

void compare(benchmark::State& state, const Encoded& r, size_t appendPiece,
             const std::function<size_t(std::vector<int16_t>&)>& alone)
{
    using Clock = std::chrono::steady_clock;
    std::vector<int16_t> buffer(static_cast<size_t>(Seconds * 8000) + 8000);
    double graphTime = 0, codecTime = 0, plotTime = 0;
    size_t samples = 0, graphSamples = 0;
    bool codecFirst = true;
    for (auto _ : state) {
        // Alternating the order keeps caches and clock changes from
        // favouring one side.
        double codec = 0, graph = 0;
        auto runCodec = [&] {
            const auto t0 = Clock::now();
            samples = alone(buffer);
            benchmark::DoNotOptimize(buffer.data());
            codec = std::chrono::duration<double>(Clock::now() - t0).count();
        };
        auto runGraph = [&] {
            QuietStdout quiet;
            const auto t0 = Clock::now();
            {
                rectest::RecordingDecoder g;
                g.run(r.file);
                graphSamples = g.leg(0) ? size_t(g.leg(0)->sampleCount()) : 0;
            }
            graph = std::chrono::duration<double>(Clock::now() - t0).count();
        };
        if (codecFirst) {
            runCodec();
            runGraph();
        } else {
            runGraph();
            runCodec();
        }
        codecFirst = !codecFirst;
        // What the waveform plot's append alone takes of that, for the
        // same samples in the sizes the graph hands over.
        {
            const auto t0 = Clock::now();
            PcmStore plot;
            for (size_t off = 0; off < samples; off += appendPiece)
                plot.append(buffer.data() + off, static_cast<unsigned>(std::min(appendPiece, samples - off)));
            plotTime += std::chrono::duration<double>(Clock::now() - t0).count();
        }
        codecTime += codec;
        graphTime += graph;
        state.SetIterationTime(graph);
    }
    if (graphSamples != samples)
        state.SkipWithError("the graph and the codec decoded different lengths");
    const double audio = Seconds * static_cast<double>(state.iterations());
    state.counters["graph_xRT"] = audio / graphTime;
    state.counters["codec_xRT"] = audio / codecTime;
    state.counters["overhead_pct"] = (graphTime / codecTime - 1) * 100;
    state.counters["plot_pct"] = plotTime / codecTime * 100;
}

void BM_DecodeULaw(benchmark::State& state)
{
    const Encoded& r = ulawRecording();
    compare(state, r, 160, [&](std::vector<int16_t>& out) { return decodeULawAlone(r.stream, out); });
}

void BM_DecodeSpeex(benchmark::State& state)
{
    const Encoded& r = speexRecording();
    compare(state, r, 40960, [&](std::vector<int16_t>& out) { return decodeSpeexAlone(r.stream, out); });
}

void BM_DecodeFlac(benchmark::State& state)
{
    const Encoded& r = flacRecording();
    compare(state, r, 4096, [&](std::vector<int16_t>& out) { return FlacAlone(r.stream, out).run(); });
}

BENCHMARK(BM_DecodeULaw)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);
BENCHMARK(BM_DecodeSpeex)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(6);
BENCHMARK(BM_DecodeFlac)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

} // namespace
