/*
 * Decides where decoded PCM goes on the stream's time line and fills the consumer's samples with
 * the 8 kHz result. The write calls turn a packet into a placement for the placer, which gets this
 * pin as its sink, so converted PCM comes back through put() and putSilence(). These fill current_
 * and deliver it when full; what finds no free sample collects in pending_, which onProcess()
 * empties before it wakes the input or goes on with finish(). The two queues stay apart: held_ is
 * PCM before conversion, pending_ PCM after it.
 */
#include "LinearOutputPin.h"

#include "Connection.h"
#include "FilterNode.h"
#include "StreamWarnings.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace fg {

LinearOutputPin::LinearOutputPin(std::string name, FilterNode* node, Pin* input)
    : Pin(std::move(name), node, PinDirection::Output, PinState::WaitSampleIn)
    , type_ {"audio/linear", 1, 16, static_cast<int32_t>(RateConverter::outputRate)}
    , input_(input)
{
}

void LinearOutputPin::onProcess()
{
    if (!flushPending())
        return;
    // An earlier finish() stopped because PCM was still pending; it resumes here.
    if (finishing_) {
        finish();
        return;
    }
    if (input_ && input_->state() != PinState::EndOfData)
        input_->setReady(true);
}

bool LinearOutputPin::setRate(uint32_t rate)
{
    if (!RateConverter::validRate(rate))
        return false;
    if (rate == placer_->rate())
        return true;
    // What waits for a time stamp was decoded at the old rate.
    placeHeld();
    return placer_->setRate(rate, *this);
}

std::unique_ptr<PcmPlacer> LinearOutputPin::lendPlacer()
{
    // Kept so that rate() can still answer while placer_ is null.
    lentRate_ = placer_->rate();
    return std::move(placer_);
}

void LinearOutputPin::returnPlacer(std::unique_ptr<PcmPlacer> placer)
{
    placer_ = std::move(placer);
}

// Ends the initial wait: the first packet goes to `position` even without a time stamp, unless it
// is reported as following a gap.
void LinearOutputPin::startAt(int64_t position)
{
    startGiven_ = true;
    start_ = position;
    holding_ = false;
}

void LinearOutputPin::applyOrigin()
{
    // At the first packet, at the stream's rate by then; the time line
    // follows its own rules from there.
    if (origin_ == 0 || !placer_ || placer_->timeLine().placedAny())
        return;
    // An origin of 10 seconds at 16000 Hz is position 160000. Clearing origin_ makes this happen
    // once.
    placer_->timeLine().moveTo(int64_t(origin_) * placer_->rate());
    origin_ = 0;
    beforeOrigin_ = true;
}

void LinearOutputPin::writePacket(const int16_t* pcm, size_t n, int64_t end, bool afterGap, bool last)
{
    applyOrigin();
    if (afterGap) {
        // Whatever waited lost its time stamp with the gap: it follows on
        // (before the origin it has nowhere to follow on from, and goes).
        if (beforeOrigin_)
            held_.clear();
        placeHeld();
        holding_ = true;
        startGiven_ = false;
    }
    if (holding_ && !beforeOrigin_ && held_.empty() && (end >= 0 || last)) {
        // Nothing waits: the packet is placed where it is.
        place(group(end, n, last), pcm);
        holding_ = false;
        return;
    }
    // Packets that only follow on cannot be placed either while all so far
    // fell before the origin: they wait for a time stamp, which tells
    // whether they too lie before it.
    if (holding_ || beforeOrigin_) {
        // With two packets of 160 samples waiting and a third of 160 ending at 960, all 480 are
        // placed as one block from 480.
        held_.insert(held_.end(), pcm, pcm + n);
        if (end < 0 && !last)
            return;
        const TimeLine::Placement p = group(end, held_.size(), last);
        place(p, held_.data());
        held_.clear();
        holding_ = false;
        if (beforeOrigin_)
            startGiven_ = false;
        // A placement that keeps nothing and adds no silence fell wholly before the origin, so
        // later packets go on waiting.
        beforeOrigin_ = beforeOrigin_ && p.keep == 0 && p.silence == 0 && !last;
        return;
    }
    if (startGiven_) {
        startGiven_ = false;
        place(placer_->timeLine().place(start_, n, placer_->rate()), pcm);
        return;
    }
    place(end < 0 ? placer_->timeLine().follow(n) : group(end, n, last), pcm);
}

// The time stamp marks the end, so the start is counted back: end 480 and 160 samples give 320. A
// last packet goes to placeLast() only if something was placed before it.
TimeLine::Placement LinearOutputPin::group(int64_t end, size_t n, bool last)
{
    TimeLine& timeLine = placer_->timeLine();
    if (end < 0)
        return timeLine.follow(n);
    if (last && timeLine.placedAny())
        return timeLine.placeLast(end, n, placer_->rate());
    return timeLine.place(end - static_cast<int64_t>(n), n, placer_->rate());
}

void LinearOutputPin::writeBlock(const int16_t* pcm, size_t n, int64_t start)
{
    applyOrigin();
    placer_->writeBlock(pcm, n, start, *this);
}

void LinearOutputPin::joinAt(int64_t start, uint64_t samples)
{
    // The position is given here, so later packets need not wait for a time stamp.
    holding_ = false;
    placer_->joinAt(start, samples, *this);
}

void LinearOutputPin::placeHeld()
{
    if (held_.empty())
        return;
    place(placer_->timeLine().follow(held_.size()), held_.data());
    held_.clear();
}

void LinearOutputPin::place(const TimeLine::Placement& p, const int16_t* pcm)
{
    placer_->place(p, pcm, *this);
}

void LinearOutputPin::jumped()
{
    if (node())
        node()->warn(input_ && input_->peer() ? input_->peer() : input_, warning::timeJump);
}

bool LinearOutputPin::reading() const
{
    // A buffer below 2 bytes has no room for one 16-bit value, and the loops that fill it would
    // never advance.
    return connection() && connection()->bufferSize() >= 2 && peer() && peer()->state() != PinState::EndOfData;
}

bool LinearOutputPin::takeCurrent()
{
    if (current_)
        return true;
    current_ = takeSample();
    if (!current_) {
        // Printed once per blocked stretch; the next sample taken resets the flag.
        if (!reportedBlocking_)
            std::fputs("Failed to grab sample!\n", stdout);
        reportedBlocking_ = true;
        return false;
    }
    reportedBlocking_ = false;
    return true;
}

void LinearOutputPin::put(const int16_t* pcm, size_t n)
{
    if (!reading() || !n)
        return;
    // Earlier PCM still waits, so new PCM queues behind it to keep the order, even if a sample is
    // free by now.
    if (hasPending()) {
        pending_.insert(pending_.end(), pcm, pcm + n);
        return;
    }
    while (n) {
        if (!takeCurrent()) {
            pending_.assign(pcm, pcm + n);
            pendingAt_ = 0;
            return;
        }
        // Counted in 16-bit values: a capacity of 320 bytes with 200 used leaves 60, so of 160
        // values 100 go on to the next sample.
        const size_t room = (current_->capacity - current_->length) / 2;
        const size_t k = std::min(room, n);
        std::memcpy(current_->data + current_->length, pcm, k * 2);
        current_->length += static_cast<uint32_t>(k * 2);
        pcm += k;
        n -= k;
        if ((current_->capacity - current_->length) / 2 == 0)
            deliverCurrent(false);
    }
}

void LinearOutputPin::putSilence(uint64_t n)
{
    if (!reading() || !n)
        return;
    if (hasPending()) {
        pending_.resize(pending_.size() + static_cast<size_t>(n), 0);
        return;
    }
    while (n) {
        if (!takeCurrent()) {
            pending_.assign(static_cast<size_t>(n), 0);
            pendingAt_ = 0;
            return;
        }
        const size_t room = (current_->capacity - current_->length) / 2;
        const size_t k = static_cast<size_t>(std::min<uint64_t>(room, n));
        std::memset(current_->data + current_->length, 0, k * 2);
        current_->length += static_cast<uint32_t>(k * 2);
        n -= k;
        if ((current_->capacity - current_->length) / 2 == 0)
            deliverCurrent(false);
    }
}

// Returns true when nothing is left waiting, also when nobody reads and the rest is dropped.
// pendingAt_ moves through the queue, so a stop half way resumes at the same value.
bool LinearOutputPin::flushPending()
{
    if (!reading()) {
        pending_.clear();
        pendingAt_ = 0;
        return true;
    }
    while (hasPending()) {
        if (!takeCurrent())
            return false;
        const size_t room = (current_->capacity - current_->length) / 2;
        const size_t k = std::min(room, pending_.size() - pendingAt_);
        std::memcpy(current_->data + current_->length, pending_.data() + pendingAt_, k * 2);
        current_->length += static_cast<uint32_t>(k * 2);
        pendingAt_ += k;
        if ((current_->capacity - current_->length) / 2 == 0)
            deliverCurrent(false);
    }
    pending_.clear();
    pendingAt_ = 0;
    return true;
}

// The position is that of the sample's end: deliveries of 160 and then 80 values get 160 and 240.
void LinearOutputPin::deliverCurrent(bool endOfStream)
{
    current_->frames = current_->length / 2;
    delivered_ += current_->frames;
    current_->position = delivered_;
    current_->endOfStream = endOfStream;
    Sample* s = current_;
    current_ = nullptr;
    deliverSample(s);
}

void LinearOutputPin::flush()
{
    // An empty sample stays in current_ for the next write.
    if (current_ && current_->length && !hasPending())
        deliverCurrent(false);
}

void LinearOutputPin::finish()
{
    if (state() == PinState::EndOfData)
        return;
    // Done on the first call only: finish() may run again while PCM is pending, and the converter
    // must not be drained twice.
    if (!finishing_) {
        finishing_ = true;
        // A placer lent and never given back: the pin ends without what it held.
        if (!placer_)
            placer_ = std::make_unique<PcmPlacer>();
        placeHeld();
        placer_->end(*this);
    }
    if (!flushPending())
        return;
    if (current_ && current_->length)
        deliverCurrent(true);
    setState(PinState::EndOfData);
}

} // namespace fg
