/*
 * Copies arriving PCM into the store at a running position and tallies in written_ and skipped_
 * how much was taken. Those tallies decide when met_ fires and when onProcess stops writing.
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
                                                          std::function<void()> truncated, uint64_t from)
    : Pin("input", node, fg::PinDirection::Input, fg::PinState::WaitSampleIn)
    , type_ {"audio/linear", 1, 0, 0}
    , store_(std::move(store))
    , truncated_(std::move(truncated))
    , at_(from)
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
    const unsigned n = s->length / 2;
    // Starts at the full count, so that a block that bypasses the store counts as skipped.
    unsigned skipped = n;
    // Once met, what follows is the other writer's to give.
    const unsigned written = met_ || written_ == 0 || skipped_ == 0
        ? store_->write(at_, reinterpret_cast<const short*>(s->data), n, &skipped)
        : 0;
    releaseSample(s);
    // Advances by the whole block even if nothing was written, so later audio keeps its place in
    // time.
    at_ += n;
    written_ += written;
    skipped_ += skipped;
    // Without anything written yet, a short overlap is tolerated until the skipped samples add up
    // to ChunkSamples. The exchange empties the callback before running it, so it cannot fire
    // twice.
    if (met_ && skipped > 0 && (written_ > 0 || skipped_ >= PcmStore::ChunkSamples))
        std::exchange(met_, nullptr)();
    if (truncated_ && store_->truncated())
        std::exchange(truncated_, nullptr)();
}

LinearQueueNode::LinearQueueNode(const std::string& name, std::shared_ptr<PcmStore> store, std::function<void()> truncated,
                                 uint64_t from)
    : FilterNode(name, fg::NodeType::Writer)
    , input_(new LinearQueueInputPin(this, std::move(store), std::move(truncated), from))
{
    addPin(input_);
}
