#pragma once

#include "fgraph/FilterNode.h"
#include "fgraph/MediaType.h"
#include "fgraph/Pin.h"

#include <string>

class LinearPlot;

// Ends a voice chain: appends the 16-bit PCM it receives to a waveform
// plot, one sample per dispatch, and keeps nothing itself.
//
// The plot is owned by the plot widget and must outlive the graph. Graph
// thread only.
class LinearQueueNode : public fg::FilterNode {
public:
    class LinearQueueInputPin : public fg::Pin {
    public:
        LinearQueueInputPin(fg::FilterNode* node, LinearPlot* plot);

        const fg::MediaType& mediaType() const override { return type_; }
        bool acceptConnection(fg::Pin* source) override;
        void onProcess() override;

    private:
        fg::MediaType type_;
        LinearPlot* plot_;
    };

    LinearQueueNode(const std::string& name, LinearPlot* plot);

    LinearQueueInputPin* input() const { return input_; }

private:
    LinearQueueInputPin* input_;
};
