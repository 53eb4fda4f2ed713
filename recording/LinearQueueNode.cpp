/*
 * Moves audio from the input pin into a shared PcmStore. For each sample, onProcess() appends its
 * 16-bit words and releases it, then asks the store whether it was truncated and, if so, runs the
 * callback given at construction, at most once.
 */
#include "LinearQueueNode.h"

#include <utility>

#include "PcmStore.h"

#include "fgraph/Connection.h"

namespace {
constexpr unsigned poolSize = 15;
constexpr unsigned bufferSize = 81920;
} // namespace

LinearQueueNode::LinearQueueInputPin::LinearQueueInputPin(fg::FilterNode* node, std::shared_ptr<PcmStore> store,
                                                          std::function<void()> truncated)
    : Pin("input", node, fg::PinDirection::Input, fg::PinState::WaitSampleIn)
    , type_ {"audio/linear", 1, 0, 0}
    , store_(std::move(store))
    , truncated_(std::move(truncated))
{
}

bool LinearQueueNode::LinearQueueInputPin::acceptConnection(fg::Pin* source)
{
    new fg::Connection(poolSize, bufferSize, source, this);
    return true;
}

void LinearQueueNode::LinearQueueInputPin::onProcess()
{
    fg::Sample* s = takeSample();
    if (!s)
        return;
    // The pool's buffers hold native 16-bit words and are aligned for them.
    store_->append(reinterpret_cast<const short*>(s->data), s->length / 2);
    // Given back before the callback below, which therefore runs with no sample held.
    releaseSample(s);
    // The exchange empties truncated_ before the call starts, so neither later samples nor a
    // re-entry from the callback can run it again.
    if (truncated_ && store_->truncated())
        std::exchange(truncated_, nullptr)();
}

LinearQueueNode::LinearQueueNode(const std::string& name, std::shared_ptr<PcmStore> store, std::function<void()> truncated)
    : FilterNode(name, fg::NodeType::Writer)
    , input_(new LinearQueueInputPin(this, std::move(store), std::move(truncated)))
{
    addPin(input_);
}
