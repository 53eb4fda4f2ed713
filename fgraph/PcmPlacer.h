#pragma once

#include "RateConverter.h"
#include "TimeLine.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fg {

// One channel's way onto the call's time line at 8000 Hz: places blocks at
// the stream's rate (TimeLine: gaps become silence, repeated stretches are
// dropped), converts them (RateConverter) and hands the 8 kHz samples and
// silences to a sink in their order, counting them.
//
// A LinearOutputPin places through one of its own; a decoder that converts
// on a worker borrows the pin's while the worker runs, and gives it back,
// so that the samples are the same either way.
//
// Used by one thread at a time.
class PcmPlacer {
public:
    class Sink {
    public:
        virtual void put(const int16_t* pcm, size_t n) = 0;
        virtual void putSilence(uint64_t n) = 0;
        // The stream's clock jumped and was not followed.
        virtual void jumped() = 0;

    protected:
        ~Sink() = default;
    };

    // As RateConverter::setRate(); false for a rate no stream can have.
    bool setRate(uint32_t rate, Sink& sink);
    uint32_t rate() const { return converter_.rate(); }
    // A block of `n` samples whose first sample is at the stream position
    // `start`; null `pcm` is a block of silence.
    void writeBlock(const int16_t* pcm, size_t n, int64_t start, Sink& sink)
    {
        place(timeLine_.place(start, n, converter_.rate()), pcm, sink);
    }
    void place(const TimeLine::Placement& p, const int16_t* pcm, Sink& sink);
    // A channel that appears in the middle of a stream: silence up to
    // `samples` 8 kHz samples, and the stream position `start` there.
    void joinAt(int64_t start, uint64_t samples, Sink& sink);
    // Drains the converter.
    void end(Sink& sink);

    TimeLine& timeLine() { return timeLine_; }
    // 8 kHz samples handed to a sink so far.
    uint64_t written() const { return written_; }

private:
    void putConverted(Sink& sink);
    void putSilence(uint64_t n, Sink& sink);

    TimeLine timeLine_;
    RateConverter converter_;
    // Converter output on its way to the sink.
    std::vector<int16_t> converted_;
    uint64_t written_ = 0;
};

} // namespace fg
