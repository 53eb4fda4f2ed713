#pragma once

// A decoder fed packet by packet from a source that stands in for the
// splitter, with a sink of the given pool behind every pin it announces.

#include "CodecFixtures.h"
#include "TestNodes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fgtest {

// The 16-bit PCM a sink received, in order, each sample widened to T.
template <class T = int16_t>
std::vector<T> receivedPcm(const TestInputPin* in)
{
    std::vector<T> out;
    for (const Bytes& b : in->received) {
        const auto* p = reinterpret_cast<const int16_t*>(b.data());
        out.insert(out.end(), p, p + b.size() / 2);
    }
    return out;
}

template <class Decoder>
struct DecoderChain {
    // `decoderArgs` follow the name in the decoder's constructor.
    template <class... Args>
    DecoderChain(const std::string& packetType, const std::string& decoderName, unsigned sinkCount,
                 unsigned sinkSize, Args... decoderArgs)
        : graph("test")
        , source(new TestSource("ogg", packetType))
        , decoder(new Decoder(decoderName, decoderArgs...))
    {
        graph.addNode(source);
        graph.addNode(decoder);
        graph.connect(source->out, decoder->input(), false);
        graph.watch = &watch;
        watch.onPinAdded = [=, this](fg::FilterNode*, fg::Pin* pin) {
            if (refuse)
                return false;
            auto* sink = new TestSink("queue-" + pin->name(), "audio/linear", sinkCount, sinkSize);
            graph.addNode(sink);
            graph.connect(pin, sink->in, false);
            sinks.push_back(sink);
            return true;
        };
    }

    // `position`: the packet's granule position; by default none (-1), as
    // for a packet that does not end its page.
    void push(const Bytes& packet, uint64_t position = UINT64_MAX)
    {
        ASSERT_TRUE(source->push(packet, position)); // the decoder keeps taking its input
        graph.process();
    }
    void endInput()
    {
        source->out->setState(fg::PinState::EndOfData);
        graph.process();
    }

    fg::Graph graph;
    RecordingWatch watch;
    TestSource* source;
    Decoder* decoder;
    std::vector<TestSink*> sinks;
    // Announced pins are refused instead of getting a sink.
    bool refuse = false;
};

} // namespace fgtest
