#pragma once

#include "MediaType.h"
#include "PcmPlacer.h"
#include "Pin.h"
#include "TimeLine.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace fg {

class FilterNode;

// The end of every voice decoder: one channel of a stream as "audio/linear",
// 16-bit mono PCM at 8000 samples per second, whatever the stream's own rate.
//
// A decoder hands over what it decodes at the stream's rate, with the time
// stamp the stream gives it; the pin puts it on the call's time line
// (TimeLine: gaps become silence, repeated stretches are dropped), converts
// it to 8000 Hz (RateConverter, nothing at all at 8000 Hz), both through its
// PcmPlacer, and gathers it into the consumer's samples. A sample goes out when it is full, or when
// the decoder has used up its input for now (flush()); its `position` is
// the count of 8 kHz samples handed on up to its end, `frames` its sample
// count.
//
// When the consumer has no free sample, what does not fit waits in the pin
// and hasPending() tells the decoder to stop; once the consumer gives a
// sample back the pin hands the rest on and wakes the decoder's input pin.
// Nothing is dropped unless nobody reads the pin.
//
// A decoder that places and converts on a worker borrows the pin's placer
// (lendPlacer()) and hands what it made to placed(); while the placer is
// lent only placed() and flush() may be used, and written() counts nothing.
//
// Owned by the decoder's node; graph thread only.
class LinearOutputPin : public Pin, private PcmPlacer::Sink {
public:
    // `input` is the decoder's input pin: it is woken when the pin has room
    // again, and its peer names the stream in warnings.
    LinearOutputPin(std::string name, FilterNode* node, Pin* input);

    const MediaType& mediaType() const override { return type_; }
    // The consumer gave a sample back.
    void onProcess() override;

    // The stream's rate for what follows. A rate no stream can have is
    // refused (false) and changes nothing.
    bool setRate(uint32_t rate);
    uint32_t rate() const { return placer_ ? placer_->rate() : lentRate_; }

    // A packet of `n` samples whose last sample ends at the stream position
    // `end` (-1: the stream does not say). `afterGap`: data of the stream
    // was lost right before it. `last`: the stream's last packet, which may
    // end before its last decoded sample. Until the stream's first time
    // stamp, and again after a gap, packets wait in the pin until one with a
    // time stamp tells where they all go.
    void writePacket(const int16_t* pcm, size_t n, int64_t end, bool afterGap, bool last);
    // Tells where the stream's first sample goes, for streams that say so
    // in their header: packets need not wait for the first time stamp.
    void startAt(int64_t position);
    // A block of `n` samples whose first sample is at the stream position
    // `start`; null `pcm` is a block of silence.
    void writeBlock(const int16_t* pcm, size_t n, int64_t start);
    // The transfer began part way into the recording: placing starts at
    // `seconds` into the call (whole seconds, so that every rate has a
    // sample there), what decodes before that is dropped, and what the pin
    // hands on counts from there. Before the first packet.
    void setOrigin(uint32_t seconds) { origin_ = seconds; }
    // A channel that appears in the middle of a stream: silence up to
    // `samples` 8 kHz samples, and the stream position `start` there.
    void joinAt(int64_t start, uint64_t samples);

    // Hands on the partly filled sample.
    void flush();
    // The stream has ended: places what waits for a time stamp, drains the
    // rate converter, delivers the last sample with endOfStream and ends
    // the pin, once nothing is pending.
    void finish();

    bool hasPending() const { return pendingAt_ < pending_.size(); }
    // 8 kHz samples placed so far, pending ones included.
    uint64_t written() const { return placer_ ? placer_->written() : 0; }

    // The placer goes to whoever places for the pin meanwhile, and comes
    // back before finish().
    std::unique_ptr<PcmPlacer> lendPlacer();
    void returnPlacer(std::unique_ptr<PcmPlacer> placer);
    // What a lent placer made, in its order.
    PcmPlacer::Sink& placed() { return *this; }

private:
    void put(const int16_t* pcm, size_t n) override;
    void putSilence(uint64_t n) override;
    void jumped() override;
    TimeLine::Placement group(int64_t end, size_t n, bool last);
    void applyOrigin();
    void place(const TimeLine::Placement& p, const int16_t* pcm);
    void placeHeld();
    bool flushPending();
    void deliverCurrent(bool endOfStream);
    bool reading() const;
    bool takeCurrent();

    MediaType type_;
    Pin* input_;
    std::unique_ptr<PcmPlacer> placer_ = std::make_unique<PcmPlacer>();
    uint32_t lentRate_ = RateConverter::outputRate;
    // PCM at the stream's rate that waits for a time stamp.
    std::vector<int16_t> held_;
    bool holding_ = true;
    bool startGiven_ = false;
    int64_t start_ = 0;
    // 8 kHz PCM that found no free sample.
    std::vector<int16_t> pending_;
    size_t pendingAt_ = 0;
    Sample* current_ = nullptr;
    uint64_t delivered_ = 0;
    bool finishing_ = false;
    bool reportedBlocking_ = false;
    uint32_t origin_ = 0;
    // Nothing placed yet lay at or after the origin.
    bool beforeOrigin_ = false;
};

} // namespace fg
