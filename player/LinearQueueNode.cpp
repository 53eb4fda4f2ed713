/*
 * Feeds PCM buffers to a plot: acceptConnection() sets up the buffer pool, and onProcess() appends
 * one buffer's data and hands the buffer back.
 */
#include "LinearQueueNode.h"

#include "fgraph/Connection.h"
#include "plot/LinearPlot.h"

namespace {
constexpr unsigned poolSize = 15;
constexpr unsigned bufferSize = 81920;
} // namespace

LinearQueueNode::LinearQueueInputPin::LinearQueueInputPin(fg::FilterNode* node, LinearPlot* plot)
    : Pin("input", node, fg::PinDirection::Input, fg::PinState::WaitSampleIn)
    , type_ {"audio/linear", 1, 0, 0}
    , plot_(plot)
{
}

bool LinearQueueNode::LinearQueueInputPin::acceptConnection(fg::Pin* source)
{
    new fg::Connection(poolSize, bufferSize, source, this);
    return true;
}

void LinearQueueNode::LinearQueueInputPin::onProcess()
{
    // The length counts bytes, two to a word: a buffer of 5 would append 2 words and drop the last
    // byte.
    fg::Sample* s = takeSample();
    if (!s)
        return;
    // The pool's buffers hold native 16-bit words and are aligned for them.
    plot_->append(reinterpret_cast<const short*>(s->data), s->length / 2);
    // Only after append(), which still reads the buffer.
    releaseSample(s);
}

LinearQueueNode::LinearQueueNode(const std::string& name, LinearPlot* plot)
    : FilterNode(name, fg::NodeType::Writer)
    , input_(new LinearQueueInputPin(this, plot))
{
    addPin(input_);
}
