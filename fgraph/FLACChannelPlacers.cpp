/*
 * Placing and replaying are split: place() gives each channel's placer a recording sink, whose
 * put(), putSilence() and jumped() append operations tagged with the current frame index, and
 * replay() later feeds them to another sink. The placers, the largest block size so far and the
 * stopped flag carry over between calls, so batches must arrive in stream order.
 */
#include "FLACChannelPlacers.h"

#include <algorithm>

namespace fg {

void PlacedFrames::Channel::put(const int16_t* samples, size_t n)
{
    if (!n)
        return;
    // The operation stores an index, not a pointer, since later inserts may reallocate pcm; it
    // must be taken before the insert below.
    ops.push_back({frame, Op::Samples, pcm.size(), n});
    pcm.insert(pcm.end(), samples, samples + n);
}

void PlacedFrames::Channel::putSilence(uint64_t n)
{
    if (n)
        ops.push_back({frame, Op::Silence, 0, n});
}

void PlacedFrames::Channel::jumped()
{
    ops.push_back({frame, Op::Jump, 0, 0});
}

void PlacedFrames::Channel::replay(uint32_t f, size_t& at, PcmPlacer::Sink& sink) const
{
    // The caller keeps `at` between calls and must ask for frames in ascending order: the loop
    // halts at the first operation of another frame.
    for (; at < ops.size() && ops[at].frame == f; ++at) {
        const Op& op = ops[at];
        switch (op.kind) {
        case Op::Samples: sink.put(pcm.data() + op.offset, size_t(op.count)); break;
        case Op::Silence: sink.putSilence(op.count); break;
        case Op::Jump: sink.jumped(); break;
        }
    }
}

void PlacedFrames::clear()
{
    for (Channel& c : channels) {
        c.ops.clear();
        c.pcm.clear();
        c.frame = 0;
    }
}

FLACChannelPlacers::FLACChannelPlacers(std::vector<std::unique_ptr<PcmPlacer>> placers)
    : placers_(std::move(placers))
{
}

int64_t FLACChannelPlacers::startOf(const FLACFrames::Frame& frame, uint32_t& nominalBlock)
{
    if (!frame.numbered)
        return frame.start;
    // Capping at half the range keeps the product below from overflowing int64_t.
    const uint64_t most = INT64_MAX / 2;
    if (frame.variable)
        return static_cast<int64_t>(std::min(frame.number, most));
    // Every frame of a fixed-size stream but the last has the stream's
    // block size; flac -d places them so, whatever the stream information
    // says.
    nominalBlock = std::max(nominalBlock, frame.blockSize);
    // With a nominal block of 4096, frame 10 starts at 40960 even if it holds only 1000 samples.
    return static_cast<int64_t>(std::min<uint64_t>(frame.number, most / std::max(1u, nominalBlock)) * nominalBlock);
}

void FLACChannelPlacers::place(const FLACFrames& frames, PlacedFrames& out)
{
    // Cleared even when stopped, so the previous batch's operations can't be replayed again.
    out.clear();
    if (stopped_)
        return;
    constexpr unsigned maxChannels = FLACFrames::maxChannels;
    for (size_t i = 0; i < frames.frames.size(); ++i) {
        const FLACFrames::Frame& frame = frames.frames[i];
        for (PlacedFrames::Channel& c : out.channels)
            c.frame = uint32_t(i);
        const int64_t start = startOf(frame, nominalBlock_);
        const unsigned played = std::min(frame.channels, maxChannels);
        for (unsigned ch = 0; ch < played; ++ch) {
            if (ch < placers_.size() && placers_[ch])
                continue;
            if (placers_.size() <= ch)
                placers_.resize(ch + 1);
            // Created before any channel writes this frame, so written() of channel 0 below still
            // excludes it.
            placers_[ch] = std::make_unique<PcmPlacer>();
            // A channel that appears later starts where the first one is.
            if (ch > 0 && placers_[0] && start >= 0) {
                placers_[ch]->setRate(placers_[0]->rate(), out.channels[ch]);
                placers_[ch]->joinAt(start, placers_[0]->written(), out.channels[ch]);
            }
        }
        for (unsigned ch = 0; ch < placers_.size() && ch < maxChannels; ++ch) {
            PcmPlacer* placer = placers_[ch].get();
            if (!placer)
                continue;
            // An invalid rate leaves the placer at its previous one.
            if (RateConverter::validRate(frame.sampleRate))
                placer->setRate(frame.sampleRate, out.channels[ch]);
            // A frame that lacks the channel keeps its leg's time in silence.
            const int16_t* pcm = ch < played ? frames.pcm.data() + frame.offset + size_t(ch) * frame.blockSize : nullptr;
            placer->writeBlock(pcm, frame.blockSize, start, out.channels[ch]);
        }
    }
    // Set after the loop, so frames decoded before the failure are still placed.
    if (frames.gaveUp)
        stopped_ = true;
}

} // namespace fg
