#pragma once

// A recording decoded without the network: a source node "reader" that
// pushes the bytes into the product's own assembly in blocks of at most
// 8192 bytes, a pass after each, the way the URL reader does. Used by the
// tests, the fuzz target and the benchmarks.

#include "fgraph/FilterNode.h"
#include "fgraph/Graph.h"
#include "fgraph/Pin.h"
#include "recording/PcmStore.h"
#include "recording/Recording.h"
#include "recording/RecordingAssembly.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace rectest {

class ByteSourcePin : public fg::Pin {
public:
    explicit ByteSourcePin(fg::FilterNode* node)
        : Pin("output", node, fg::PinDirection::Output, fg::PinState::WaitSampleIn)
        , type_ {"application/ogg", 4, 0, 0}
    {
    }
    const fg::MediaType& mediaType() const override { return type_; }
    void onProcess() override {}

private:
    fg::MediaType type_;
};

class ByteSource : public fg::FilterNode {
public:
    ByteSource()
        : FilterNode("reader", fg::NodeType::Reader)
        , out(new ByteSourcePin(this))
    {
        addPin(out);
    }
    // False when the splitter has no free sample (it always has one after
    // a pass).
    bool push(const uint8_t* data, size_t size)
    {
        fg::Sample* s = out->takeSample();
        if (!s)
            return false;
        std::memcpy(s->data, data, size);
        s->length = static_cast<uint32_t>(size);
        out->deliverSample(s);
        return true;
    }
    ByteSourcePin* out;
};

// The graph of one recording, completed by the product's assembly. The
// assembly is declared before the graph, which points at it.
struct RecordingDecoder {
    // `decodeThreads`: FLAC is decoded on that many workers, as an export
    // does.
    explicit RecordingDecoder(unsigned decodeThreads = 0)
        : recording(std::make_shared<Recording>())
        , assembly(recording)
        , graph("recording")
        , source(new ByteSource)
    {
        assembly.setDecodeThreads(decodeThreads);
        graph.addNode(source);
        assembly.attach(graph, source->out);
    }
    ~RecordingDecoder() { graph.watch = nullptr; }

    void feed(const uint8_t* data, size_t size, size_t block = 8192)
    {
        for (size_t off = 0; off < size; off += block) {
            source->push(data + off, std::min(block, size - off));
            graph.process();
        }
    }
    void end()
    {
        source->out->setState(fg::PinState::EndOfData);
        graph.process();
    }
    void run(const std::vector<uint8_t>& file, size_t block = 8192)
    {
        feed(file.data(), file.size(), block);
        end();
    }
    std::vector<std::string> nodeNames() const
    {
        std::vector<std::string> names;
        for (const auto& [name, node] : graph.nodes())
            names.push_back(name);
        return names;
    }
    std::shared_ptr<PcmStore> leg(int i) const { return recording->leg(i); }

    std::shared_ptr<Recording> recording;
    RecordingAssembly assembly;
    fg::Graph graph;
    ByteSource* source;
};

// Every sample a leg holds, in order.
inline std::vector<int16_t> samplesOf(const PcmStore* leg)
{
    std::vector<int16_t> out;
    if (!leg)
        return out;
    for (size_t c = 0; c < leg->chunkCount(); ++c)
        out.insert(out.end(), leg->chunkData(c), leg->chunkData(c) + leg->chunkSamples(c));
    return out;
}

inline std::vector<int16_t> samplesOf(const std::shared_ptr<PcmStore>& leg)
{
    return samplesOf(leg.get());
}

} // namespace rectest
