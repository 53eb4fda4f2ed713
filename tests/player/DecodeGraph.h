#pragma once

// A download graph without the network: a source that pushes a recording
// into "ogg" in blocks of at most 8192 bytes, a pass after each, the way the
// URL reader does, and a watch that attaches decoders, the transcoder and
// the sinks by media type, with the download assembly's node and plot
// names. Used by the round-trip tests, the fuzz target and the benchmark.

#include "fgraph/Connection.h"
#include "fgraph/FLACDecodeFilter.h"
#include "fgraph/FileWriter.h"
#include "fgraph/Graph.h"
#include "fgraph/GraphWatchDelegate.h"
#include "fgraph/OggSplitter.h"
#include "fgraph/SpeexDecoder.h"
#include "fgraph/ULaw2LinearTranscoder.h"
#include "player/EventQueueNode.h"
#include "player/LinearQueueNode.h"
#include "plot/EventPlot.h"
#include "plot/LinearPlot.h"

#include <QColor>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace dectest {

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

// Attaches by media type what the download assembly attaches. Voice
// channels go to "call", "call2", ... through "queue", "queue2", ...; the
// identifying first packet of mu-law and status streams is dropped. A node
// name that is taken already leaves the pin unconnected instead of failing.
class DecodeWatch : public fg::GraphWatchDelegate {
public:
    explicit DecodeWatch(fg::Graph* graph)
        : graph_(graph)
    {
    }

    bool pinAdded(fg::FilterNode*, fg::Pin* pin) override
    {
        const std::string& type = pin->mediaType().name;
        if (type == "application/flac")
            return attach(pin, new fg::FLACDecodeFilter("FLACDecode"), false);
        if (type == "application/speex")
            return attach(pin, new fg::SpeexDecoder("speexdec"), false);
        if (type == "application/ulaw") {
            const std::string suffix = voices_.empty() ? "" : std::to_string(voices_.size() + 1);
            auto* transcoder = new fg::ULaw2LinearTranscoder("ulaw2linear" + suffix, true);
            if (!attach(pin, transcoder, true))
                return false;
            return addVoice(transcoder->output());
        }
        if (type == "audio/linear")
            return addVoice(pin);
        if (type == "application/x-zev-status") {
            if (status)
                return false;
            status = std::make_unique<EventPlot>(0.0, 13107.0, "status", Qt::red);
            if (attach(pin, new EventQueueNode("status", status.get(), true), false))
                return true;
            status.reset();
            return false;
        }
        if (type == "application/x-zev-cdr") {
            auto* writer = new fg::FileWriter("cdr", new std::ostringstream, pin->mediaType(), true);
            if (attach(pin, writer, true))
                cdr = static_cast<std::ostringstream*>(writer->input()->stream());
            return false;
        }
        return false;
    }
    void onPass(fg::Graph*) override {}
    void pinError(fg::Graph*, fg::Pin*) override {}

    LinearPlot* voice(size_t i) const { return i < voices_.size() ? voices_[i].get() : nullptr; }
    size_t voiceCount() const { return voices_.size(); }

    std::unique_ptr<EventPlot> status;
    std::ostringstream* cdr = nullptr; // owned by the "cdr" writer

private:
    bool attach(fg::Pin* pin, fg::FilterNode* node, bool skipTypeCheck)
    {
        if (!graph_->addNode(node)) {
            delete node;
            return false;
        }
        return graph_->connect(pin, node->inputPin("input"), skipTypeCheck);
    }
    bool addVoice(fg::Pin* pin)
    {
        const std::string suffix = voices_.empty() ? "" : std::to_string(voices_.size() + 1);
        auto plot = std::make_unique<LinearPlot>(QString::fromStdString("call" + suffix));
        if (!attach(pin, new LinearQueueNode("queue" + suffix, plot.get()), false))
            return false;
        voices_.push_back(std::move(plot));
        return true;
    }

    fg::Graph* graph_;
    std::vector<std::unique_ptr<LinearPlot>> voices_;
};

// The graph of one recording. Plots outlive the graph: the watch is
// declared first.
struct DecodeGraph {
    DecodeGraph()
        : watch(&graph)
        , graph("recording")
        , source(new ByteSource)
        , ogg(new fg::OggSplitter("ogg"))
    {
        graph.addNode(source);
        graph.addNode(ogg);
        graph.connect(source->out, ogg->input(), false);
        graph.watch = &watch;
    }
    ~DecodeGraph() { graph.watch = nullptr; }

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

    DecodeWatch watch;
    fg::Graph graph;
    ByteSource* source;
    fg::OggSplitter* ogg;
};

// Every sample a waveform plot holds, in order.
inline std::vector<int16_t> samplesOf(const LinearPlot* plot)
{
    std::vector<int16_t> out;
    if (!plot)
        return out;
    for (size_t c = 0; c < plot->chunkCount(); ++c)
        out.insert(out.end(), plot->chunkData(c), plot->chunkData(c) + plot->chunkSamples(c));
    return out;
}

} // namespace dectest
