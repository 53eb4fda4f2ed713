#pragma once

#include "Sample.h"
#include "SampleQueue.h"

#include <cstdint>
#include <memory>

namespace fg {

class Pin;

// The link from one output pin (producer) to one input pin (consumer) and
// the fixed pool of samples that travels between them.
//
// Created by the consumer in acceptConnection(), owned by the graph. Every
// sample is at any time in the free list, in the filled list, or in the
// hands of one pin. The pool never grows, which gives back-pressure and
// bounded memory. Single-threaded, like the rest of the graph.
class Connection {
public:
    // Allocates `count` samples of `bufferSize` bytes and links both pins.
    Connection(unsigned count, unsigned bufferSize, Pin* producer, Pin* consumer);
    ~Connection();

    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Front of the free list with length, position and the flags reset
    // (frames keeps its last value), or null.
    Sample* takeFree();
    // Front of the filled list, or null.
    Sample* takeFilled();

    // Back onto the free list; wakes a producer waiting for a free sample
    // when the list was empty.
    void returnFree(Sample* sample);
    // Onto the filled list; wakes a consumer waiting for input.
    void pushFilled(Sample* sample);

    bool hasFree() const { return !free_.empty(); }
    bool hasFilled() const { return !filled_.empty(); }
    size_t freeCount() const { return free_.size(); }
    size_t filledCount() const { return filled_.size(); }

    unsigned bufferSize() const { return bufferSize_; }
    unsigned sampleCount() const { return count_; }
    Pin* producer() const { return producer_; }
    Pin* consumer() const { return consumer_; }

private:
    unsigned count_;
    unsigned bufferSize_;
    Pin* producer_;
    Pin* consumer_;
    std::unique_ptr<Sample[]> samples_;
    std::unique_ptr<uint8_t[]> buffers_;
    SampleQueue free_;
    SampleQueue filled_;
};

} // namespace fg
