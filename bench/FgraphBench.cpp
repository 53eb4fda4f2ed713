// One hour of mu-law (28.8 MB) pushed through source -> transcoder -> sink,
// beside the bare decode loop over the same bytes.

#include "fgraph/Connection.h"
#include "fgraph/FilterNode.h"
#include "fgraph/Graph.h"
#include "fgraph/Pin.h"
#include "fgraph/ULaw2LinearTranscoder.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

constexpr size_t hourOfULaw = 8000 * 3600;
// Bytes per push. The hour does not divide evenly: 28,800,000 / 8192 gives 3515 full blocks and a
// last one of 5120 bytes, hence the std::min in both loops.
constexpr size_t block = 8192;

// Filled once from a fixed seed, so both benchmarks decode identical bytes in every run.
const std::vector<uint8_t>& hourBytes()
{
    static const std::vector<uint8_t> bytes = [] {
        std::vector<uint8_t> b(hourOfULaw);
        uint32_t x = 12345;
        for (auto& v : b) {
            x = x * 1103515245 + 12345;
            // The product wraps modulo 2^32. Bits 16 to 23 are taken because the low bits of such
            // a generator repeat quickly: the lowest byte has a period of only 256.
            v = uint8_t(x >> 16);
        }
        return b;
    }();
    return bytes;
}

class Out : public fg::Pin {
public:
    explicit Out(fg::FilterNode* n)
        : Pin("output", n, fg::PinDirection::Output, fg::PinState::WaitIO)
    {
    }
    const fg::MediaType& mediaType() const override { return type; }
    void onProcess() override {}
    fg::MediaType type {"application/ulaw", 4, 0, 0};
};

class Source : public fg::FilterNode {
public:
    Source()
        : FilterNode("reader", fg::NodeType::Reader)
    {
        addPin(out = new Out(this));
    }
    // Delivers like the URL reader: one block, one graph run.
    void push(const uint8_t* data, size_t n)
    {
        if (fg::Sample* s = out->takeSample()) {
            // The copy checks no bounds, so n must fit the sample's buffer; the benchmark passes
            // at most one block.
            std::memcpy(s->data, data, n);
            s->length = uint32_t(n);
            out->deliverSample(s);
            out->setReady(false);
        }
        graph()->process();
    }
    Out* out;
};

class In : public fg::Pin {
public:
    explicit In(fg::FilterNode* n)
        : Pin("input", n, fg::PinDirection::Input, fg::PinState::WaitSampleIn)
    {
    }
    const fg::MediaType& mediaType() const override { return type; }
    // Takes whatever source it is offered, without comparing media types.
    bool acceptConnection(fg::Pin* source) override
    {
        new fg::Connection(15, 81920, source, this);
        return true;
    }
    // Handles at most one sample per call. Reading a single byte keeps the sink's own cost near
    // zero while the result still depends on the decoded data; the read has to come before the
    // sample is released.
    void onProcess() override
    {
        if (fg::Sample* s = takeSample()) {
            checksum += s->data[0];
            releaseSample(s);
        }
    }
    fg::MediaType type {"audio/linear", 1, 16, 8000};
    uint64_t checksum = 0;
};

class Sink : public fg::FilterNode {
public:
    Sink()
        : FilterNode("queue", fg::NodeType::Writer)
    {
        addPin(in = new In(this));
    }
    In* in;
};

void BM_ULawBareDecode(benchmark::State& state)
{
    const auto& bytes = hourBytes();
    // One block of output is reused throughout, so the loop measures decoding and not memory
    // growth.
    std::vector<int16_t> out(block);
    for (auto _ : state) {
        for (size_t at = 0; at < bytes.size(); at += block) {
            const size_t n = std::min(block, bytes.size() - at);
            for (size_t i = 0; i < n; ++i)
                out[i] = fg::decodeULaw(bytes[at + i]);
            benchmark::DoNotOptimize(out.data());
            // Together with the line above, this makes the compiler treat the buffer as read, so
            // the decoding cannot be dropped as dead stores.
            benchmark::ClobberMemory();
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_ULawBareDecode)->Unit(benchmark::kMillisecond);

void BM_ULawThroughGraph(benchmark::State& state)
{
    const auto& bytes = hourBytes();
    for (auto _ : state) {
        // Graph, nodes and connections are made anew in each iteration, so their setup and
        // teardown count in the measured time.
        fg::Graph g("bench");
        auto* src = new Source;
        auto* ulaw = new fg::ULaw2LinearTranscoder("ulaw2linear");
        auto* sink = new Sink;
        g.addNode(src);
        g.addNode(ulaw);
        g.addNode(sink);
        g.connect(src->out, ulaw->inputPin("input"), true);
        g.connect(ulaw->outputPin("output"), sink->in, false);
        for (size_t at = 0; at < bytes.size(); at += block)
            src->push(bytes.data() + at, std::min(block, bytes.size() - at));
        src->out->setState(fg::PinState::EndOfData);
        // No further push() will run the graph, so the end state set above needs a run of its own.
        g.process();
        benchmark::DoNotOptimize(sink->in->checksum);
    }
    // Counts mu-law bytes going in, as the bare loop does, so the two throughputs compare
    // directly.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_ULawThroughGraph)->Unit(benchmark::kMillisecond);

} // namespace
