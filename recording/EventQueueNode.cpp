/*
 * Turns the samples of an event stream into timed texts on the recording. onProcess takes one
 * sample per call and either appends its text at once or parks it in waiting_. appendWaiting
 * flushes the parked texts in arrival order under a time learned later, which lastTime_ carries
 * over to onEndOfData.
 */
#include "EventQueueNode.h"

#include "Recording.h"

#include "fgraph/Connection.h"

#include <QString>

namespace {
constexpr unsigned poolSize = 15;
constexpr unsigned bufferSize = 1024;
constexpr double secondsPerTick = 0.000125;
constexpr uint64_t noPosition = ~uint64_t(0);
} // namespace

EventQueueNode::EventQueueInputPin::EventQueueInputPin(fg::FilterNode* node, std::shared_ptr<Recording> recording,
                                                       bool skipFirst)
    : Pin("input", node, fg::PinDirection::Input, fg::PinState::WaitSampleIn)
    , type_ {"application/x-zev-" + node->name(), 4, 0, 0}
    , recording_(std::move(recording))
    , skipFirst_(skipFirst)
{
}

bool EventQueueNode::EventQueueInputPin::acceptConnection(fg::Pin* source)
{
    new fg::Connection(poolSize, bufferSize, source, this);
    return true;
}

void EventQueueNode::EventQueueInputPin::onProcess()
{
    fg::Sample* s = takeSample();
    if (!s)
        return;
    if (skipFirst_) {
        skipFirst_ = false;
    } else {
        // The pool's buffers are aligned for 16-bit code units.
        const QString text(reinterpret_cast<const QChar*>(s->data), s->length / 2);
        // The splitter hands on an Ogg granule of -1 as it is.
        if (s->position == noPosition) {
            waiting_.append(text);
        } else {
            // A position of 20000 gives 2.5 s.
            lastTime_ = static_cast<double>(s->position) * secondsPerTick;
            // The parked texts arrived earlier, so they must go in ahead of this one.
            appendWaiting(lastTime_);
            recording_->appendEvent(lastTime_, text);
        }
    }
    // A parked QString holds its own copy of the characters, so the buffer can go back now.
    releaseSample(s);
}

void EventQueueNode::EventQueueInputPin::onEndOfData()
{
    // If no event had a position, lastTime_ is still 0 and the parked texts land at the start.
    appendWaiting(lastTime_);
}

void EventQueueNode::EventQueueInputPin::appendWaiting(double time)
{
    for (const QString& text : std::as_const(waiting_))
        recording_->appendEvent(time, text);
    waiting_.clear();
}

EventQueueNode::EventQueueNode(const std::string& name, std::shared_ptr<Recording> recording, bool skipFirst)
    : FilterNode(name, fg::NodeType::Writer)
    , input_(new EventQueueInputPin(this, std::move(recording), skipFirst))
{
    addPin(input_);
}
