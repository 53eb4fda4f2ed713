#include "Connection.h"

#include "Pin.h"

namespace fg {

Connection::Connection(unsigned count, unsigned bufferSize, Pin* producer, Pin* consumer)
    : count_(count)
    , bufferSize_(bufferSize)
    , producer_(producer)
    , consumer_(consumer)
    , samples_(count ? std::make_unique<Sample[]>(count) : nullptr)
    // One block for every buffer of the pool, left uninitialised.
    , buffers_(count && bufferSize ? std::unique_ptr<uint8_t[]>(new uint8_t[size_t(count) * bufferSize]) : nullptr)
    , free_(count)
    , filled_(count)
{
    for (unsigned i = 0; i < count; ++i) {
        Sample& s = samples_[i];
        s.capacity = bufferSize;
        s.data = buffers_ ? buffers_.get() + size_t(i) * bufferSize : nullptr;
        free_.push(&s);
    }

    producer->connection_ = this;
    consumer->connection_ = this;
    producer->peer_ = consumer;
    producer->onConnected(consumer);
    consumer->peer_ = producer;
    consumer->onConnected(producer);
}

// The pool is freed as a whole, including samples a pin still holds: pins
// die with their nodes before the graph destroys its connections.
Connection::~Connection() = default;

Sample* Connection::takeFree()
{
    Sample* s = free_.pop();
    if (s) {
        s->length = 0;
        s->position = 0;
        s->endOfStream = false;
        s->continued = false;
        s->discontinuity = false;
    }
    return s;
}

Sample* Connection::takeFilled()
{
    return filled_.pop();
}

void Connection::returnFree(Sample* sample)
{
    if (free_.empty() && producer_->state() == PinState::WaitSampleOut)
        producer_->setReady(true);
    free_.push(sample);
}

void Connection::pushFilled(Sample* sample)
{
    if (consumer_->state() == PinState::WaitSampleIn)
        consumer_->setReady(true);
    filled_.push(sample);
}

} // namespace fg
