#pragma once

#include "FLACFrameDecoder.h"
#include "PcmPlacer.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace fg {

// What placing one batch of frames made for each channel, in its order: 8
// kHz samples, silences and clock jumps, each marked with the frame it came
// from, so that the decoder's pin hands them on frame by frame beside
// what else a frame brings (a channel pin to create, a warning).
struct PlacedFrames {
    struct Op {
        enum Kind : uint8_t { Samples, Silence, Jump };
        uint32_t frame = 0;
        Kind kind = Samples;
        // Samples: where they begin in `pcm`; Samples and Silence: how many.
        size_t offset = 0;
        uint64_t count = 0;
    };
    struct Channel final : PcmPlacer::Sink {
        void put(const int16_t* samples, size_t n) override;
        void putSilence(uint64_t n) override;
        void jumped() override;
        // Hands the ops of frame `frame` to `sink`, from `at` on.
        void replay(uint32_t frame, size_t& at, PcmPlacer::Sink& sink) const;

        std::vector<Op> ops;
        std::vector<int16_t> pcm;
        uint32_t frame = 0;
    };

    void clear();

    Channel channels[FLACFrames::maxChannels];
};

// Places the decoded frames of a FLAC stream on each channel's time line and
// converts them to 8 kHz, frame by frame as FLACDecodeInputPin does on the
// graph thread (creating a channel's placer where it would create the
// channel's pin), with the placers of the pins: so that a worker does this
// part of the pin's work over the batches, in their order.
//
// Used by one thread at a time (the pool hands it from worker to worker in
// the order of the batches).
class FLACChannelPlacers {
public:
    // One placer a channel, by channel; null where the stream has no pin.
    explicit FLACChannelPlacers(std::vector<std::unique_ptr<PcmPlacer>> placers);

    // Every frame of the batch, into `out` (cleared first). After a batch
    // whose decoding gave up, nothing more is placed: the pin drops what
    // follows.
    void place(const FLACFrames& frames, PlacedFrames& out);
    // The placers, for the pins to take back.
    std::vector<std::unique_ptr<PcmPlacer>> take() { return std::move(placers_); }

    // Where the frame's first sample goes: by the number in its header and
    // the largest block size of the stream's frames so far
    // (`nominalBlock`, kept by the caller).
    static int64_t startOf(const FLACFrames::Frame& frame, uint32_t& nominalBlock);

private:
    std::vector<std::unique_ptr<PcmPlacer>> placers_;
    uint32_t nominalBlock_ = 0;
    bool stopped_ = false;
};

} // namespace fg
