/*
 * Moves samples between the two pins of a connection and keeps the state that decides which
 * handler runs next. Taking from an empty list records the matching wait; delivering or releasing
 * a sample works out from the lists whether the pin can go on. The end of a stream travels
 * downstream: an output entering EndOfData wakes its peer, which ends in turn once its filled list
 * is drained.
 */
#include "Pin.h"

#include "Connection.h"
#include "Element.h"
#include "FilterNode.h"
#include "Graph.h"

namespace fg {

const char* pinStateName(PinState state)
{
    switch (state) {
    case PinState::None: return "(zero)";
    case PinState::Processing: return "Processing";
    case PinState::WaitSampleIn: return "WaitSampleIn";
    case PinState::WaitSampleOut: return "WaitSampleOut";
    case PinState::WaitTimer: return "WaitTimer";
    case PinState::WaitIO: return "WaitIO";
    case PinState::EndOfData: return "EndOfData";
    case PinState::LogicError: return "LogicError";
    case PinState::Failed: return "Failed";
    }
    return "(unknown)";
}

const char* pinDirectionName(PinDirection direction)
{
    return direction == PinDirection::Input ? "Input" : "Output";
}

Pin::Pin(std::string name, FilterNode* node, PinDirection direction, PinState initialState)
    : direction_(direction)
    , node_(node)
    , name_(std::move(name))
    , state_(initialState)
{
}

Pin::~Pin() = default;

bool Pin::acceptConnection(Pin*)
{
    return false;
}

std::string Pin::fullName() const
{
    return (node_ ? node_->name() : std::string()) + ":" + name_;
}

void Pin::dump(zev::Element& e) const
{
    auto& m = e.map();
    m["name"] = zev::Element(name_);
    m["state"] = zev::Element(pinStateName(state_));
    m["direction"] = zev::Element(pinDirectionName(direction_));
}

void Pin::onTimer()
{
    setState(PinState::LogicError);
}

void Pin::onIO()
{
    setState(PinState::LogicError);
}

void Pin::onProcess()
{
    setState(PinState::LogicError);
}

void Pin::onEndOfData() {}

void Pin::onConnected(Pin*) {}

void Pin::setState(PinState s)
{
    // Since state_ is stored before onEndOfData() runs, a setState() made from inside that hook
    // returns here, so the hook cannot run twice.
    if (state_ == PinState::EndOfData)
        return;
    state_ = s;
    if (s == PinState::EndOfData) {
        onEndOfData();
        if (isOutput() && peer_ && peer_->state() != PinState::EndOfData)
            peer_->setReady(true);
        if (clockSource_ && node_ && node_->graph())
            node_->graph()->endTimers();
    }
    if (state_ == PinState::Processing)
        ready_ = true;
}

void Pin::process()
{
    // An input waiting on a finished producer has nothing left to handle, so it ends here without
    // a call to onProcess(). Samples still queued keep it out of this branch.
    if (isInput() && state_ == PinState::WaitSampleIn && connection_
        && connection_->producer()->state() == PinState::EndOfData && !connection_->hasFilled()) {
        setState(PinState::EndOfData);
        return;
    }
    const PinState s = state_;
    // Cleared before the handler runs, so that a wake-up raised during the handler survives until
    // the next service.
    if (s != PinState::EndOfData)
        ready_ = false;
    ++procs_;
    switch (s) {
    case PinState::WaitTimer: onTimer(); break;
    case PinState::WaitIO: onIO(); break;
    default: onProcess(); break;
    }
}

Sample* Pin::takeSample()
{
    if (!connection_)
        return nullptr;
    if (isInput()) {
        Sample* s = connection_->takeFilled();
        if (s) {
            ++samplesIn_;
            bytesIn_ += s->length;
            return s;
        }
        setStateDirect(PinState::WaitSampleIn);
        return nullptr;
    }
    Sample* s = connection_->takeFree();
    if (!s)
        setStateDirect(PinState::WaitSampleOut);
    return s;
}

void Pin::deliverSample(Sample* sample)
{
    if (!connection_ || !sample || !isOutput())
        return;
    connection_->pushFilled(sample);
    ++samplesOut_;
    bytesOut_ += sample->length;
    if (state_ == PinState::EndOfData)
        return;
    // With a pool of two, delivering the first sample leaves one free and the pin stays ready;
    // delivering the second makes it wait, unless the consumer has returned one.
    if (connection_->hasFree()) {
        state_ = PinState::Processing;
        ready_ = true;
    } else {
        state_ = PinState::WaitSampleOut;
    }
}

void Pin::releaseSample(Sample* sample)
{
    if (!connection_ || !sample || !isInput())
        return;
    connection_->returnFree(sample);
    if (connection_->hasFilled()) {
        if (state_ != PinState::EndOfData) {
            state_ = PinState::Processing;
            ready_ = true;
        }
    } else if (connection_->producer()->state() == PinState::EndOfData) {
        // Releasing the last sample of a finished producer runs onEndOfData() before this call
        // returns, so a caller looping over samples must check state() afterwards.
        setState(PinState::EndOfData);
    } else {
        setStateDirect(PinState::WaitSampleIn);
    }
}

} // namespace fg
