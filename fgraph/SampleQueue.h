#pragma once

#include "Sample.h"

#include <cstddef>
#include <memory>

namespace fg {

// FIFO of sample pointers with a capacity fixed at construction. A
// connection's lists never hold more than its pool, so pushes and pops
// never allocate once the queue exists.
class SampleQueue {
public:
    explicit SampleQueue(size_t capacity)
        : slots_(capacity ? std::make_unique<Sample*[]>(capacity) : nullptr), capacity_(capacity) {}

    bool empty() const { return count_ == 0; }
    size_t size() const { return count_; }

    // The pool bounds the queue: pushing more than `capacity` samples is a
    // programming error, and the sample is refused.
    bool push(Sample* s)
    {
        if (count_ == capacity_)
            return false;
        slots_[(head_ + count_) % capacity_] = s;
        ++count_;
        return true;
    }

    Sample* pop()
    {
        if (count_ == 0)
            return nullptr;
        Sample* s = slots_[head_];
        head_ = (head_ + 1) % capacity_;
        --count_;
        return s;
    }

    Sample* at(size_t i) const { return slots_[(head_ + i) % capacity_]; }

private:
    std::unique_ptr<Sample*[]> slots_;
    size_t capacity_;
    size_t head_ = 0;
    size_t count_ = 0;
};

} // namespace fg
