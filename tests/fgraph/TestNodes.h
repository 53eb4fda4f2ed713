/*
 * Supplies both ends of a test graph and a watch that logs what the graph reports.
 * TestSource::push takes a free sample from its output pin, fills it and delivers it; when the
 * graph dispatches the connected TestInputPin, that pin copies the sample's contents into vectors
 * and gives the sample back. The receiving end sets the pool's dimensions, because it creates the
 * Connection. Tests steer the pins through public flags and callbacks, then read the public
 * counters and vectors after a pass.
 */
#pragma once

// Small producer and consumer nodes for exercising the engine.

#include "fgraph/Connection.h"
#include "fgraph/FilterNode.h"
#include "fgraph/Graph.h"
#include "fgraph/GraphWatchDelegate.h"
#include "fgraph/Pin.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace fgtest {

class TestOutputPin : public fg::Pin {
public:
    TestOutputPin(fg::FilterNode* node, std::string type, std::string name = "output")
        : Pin(std::move(name), node, fg::PinDirection::Output, fg::PinState::WaitSampleIn)
        , type_ {std::move(type), 4, 0, 8000}
    {
    }
    const fg::MediaType& mediaType() const override { return type_; }
    void onProcess() override { ++dispatches; }
    void onEndOfData() override { ++endCalls; }

    int dispatches = 0;
    int endCalls = 0;

private:
    fg::MediaType type_;
};

class TestInputPin : public fg::Pin {
public:
    TestInputPin(fg::FilterNode* node, std::string type, unsigned count, unsigned size)
        : Pin("input", node, fg::PinDirection::Input, fg::PinState::WaitSampleIn)
        , type_ {std::move(type), 4, 0, 8000}
        , count_(count)
        , size_(size)
    {
    }
    const fg::MediaType& mediaType() const override { return type_; }
    // The refusal is decided before the Connection is created, so a refused source leaves nothing
    // behind. On acceptance the sink's own count_ and size_ set how many samples the source can
    // fill and how large they may be.
    bool acceptConnection(fg::Pin* source) override
    {
        if (refuse)
            return false;
        new fg::Connection(count_, size_, source, this);
        return true;
    }
    // Consumes one sample per dispatch unless told to hold on to its input.
    void onProcess() override
    {
        // Counted before the callback and the hold check, so dispatches in which no sample is
        // taken are included.
        ++dispatches;
        // Runs before hold is read, so a callback that changes hold affects this same dispatch.
        if (onDispatch)
            onDispatch();
        if (hold)
            return;
        // The bytes are copied out before releaseSample, because the buffer can be filled anew
        // once it is back in the pool. The three vectors grow together: index i describes the same
        // sample in each.
        if (fg::Sample* s = takeSample()) {
            received.emplace_back(s->data, s->data + s->length);
            positions.push_back(s->position);
            endOfStream.push_back(s->endOfStream);
            releaseSample(s);
        }
    }
    void onEndOfData() override { ++endCalls; }

    bool refuse = false;
    bool hold = false;
    int dispatches = 0;
    int endCalls = 0;
    std::function<void()> onDispatch;
    std::vector<std::vector<uint8_t>> received;
    std::vector<uint64_t> positions;
    std::vector<bool> endOfStream;

private:
    fg::MediaType type_;
    unsigned count_;
    unsigned size_;
};

class TestSource : public fg::FilterNode {
public:
    explicit TestSource(const std::string& name = "source", const std::string& type = "test/bytes")
        : FilterNode(name, fg::NodeType::Reader)
        , out(new TestOutputPin(this, type))
    {
        addPin(out);
    }
    // Delivers the bytes as one sample; false when the pool is exhausted.
    bool push(const std::vector<uint8_t>& bytes, uint64_t position = 0)
    {
        fg::Sample* s = out->takeSample();
        if (!s)
            return false;
        // An empty vector may return a null data(), which memcpy must not be given even for zero
        // bytes; the sample still goes out, with length 0. Other input has to fit the buffer size
        // the receiving pin chose.
        if (!bytes.empty())
            std::memcpy(s->data, bytes.data(), bytes.size());
        s->length = static_cast<uint32_t>(bytes.size());
        s->position = position;
        out->deliverSample(s);
        return true;
    }
    TestOutputPin* out;
};

class TestSink : public fg::FilterNode {
public:
    explicit TestSink(const std::string& name = "sink", const std::string& type = "test/bytes", unsigned count = 4,
                      unsigned size = 64)
        : FilterNode(name, fg::NodeType::Writer)
        , in(new TestInputPin(this, type, count, size))
    {
        addPin(in);
    }
    TestInputPin* in;
};

class RecordingWatch : public fg::GraphWatchDelegate {
public:
    bool pinAdded(fg::FilterNode* node, fg::Pin* pin) override
    {
        announced.push_back(node->name() + ":" + pin->name());
        // The name is recorded even if the pin is then declined, which is the answer when no
        // callback is set.
        return onPinAdded ? onPinAdded(node, pin) : false;
    }
    void onPass(fg::Graph*) override { ++passes; }
    void pinError(fg::Graph*, fg::Pin* pin) override { errors.push_back(pin->fullName()); }
    void streamWarning(fg::Pin* pin, const std::string& text) override
    {
        warnings.push_back(pin->fullName() + ": " + text);
    }

    int passes = 0;
    std::vector<std::string> warnings;
    std::vector<std::string> announced;
    std::vector<std::string> errors;
    std::function<bool(fg::FilterNode*, fg::Pin*)> onPinAdded;
};

} // namespace fgtest
