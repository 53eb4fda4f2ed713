#pragma once

// A stand-in for the splitter: takes "application/ogg" through the same
// pool (2 samples of 8192 bytes), keeps every byte (or only counts them)
// and returns each sample at once.

#include "fgraph/Connection.h"
#include "fgraph/FilterNode.h"
#include "fgraph/Pin.h"

#include <QByteArray>

#include <string>
#include <vector>

class ByteSinkInputPin : public fg::Pin {
public:
    explicit ByteSinkInputPin(fg::FilterNode* node)
        : Pin("input", node, fg::PinDirection::Input, fg::PinState::WaitSampleIn)
        , type_ {"application/ogg", 4, 0, 0}
    {
    }
    const fg::MediaType& mediaType() const override { return type_; }
    bool acceptConnection(fg::Pin* source) override
    {
        new fg::Connection(2, 8192, source, this);
        return true;
    }
    void onProcess() override
    {
        while (fg::Sample* s = takeSample()) {
            total += s->length;
            if (keepBytes) {
                bytes.append(reinterpret_cast<const char*>(s->data), s->length);
                blocks.push_back(s->length);
            }
            releaseSample(s);
        }
    }
    void onEndOfData() override { ++ends; }

    // Off: only `total` grows, for transfers too large to keep.
    bool keepBytes = true;
    qint64 total = 0;
    QByteArray bytes;
    std::vector<uint32_t> blocks;
    int ends = 0;

private:
    fg::MediaType type_;
};

class ByteSink : public fg::FilterNode {
public:
    explicit ByteSink(const std::string& name = "ogg")
        : FilterNode(name, fg::NodeType::Splitter)
        , in(new ByteSinkInputPin(this))
    {
        addPin(in);
    }
    ByteSinkInputPin* in;
};
