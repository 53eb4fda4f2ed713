#pragma once

#include "FLACChannelPlacers.h"
#include "FLACFrameDecoder.h"

#include <FLAC/format.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace fg {

// Decodes the audio frames of one FLAC stream on worker threads. Given the
// stream information, every frame decodes on its own, so the packets are
// gathered into batches, the batches are decoded side by side, each by
// whichever worker is free, and they come back in the order they went in.
// A worker decodes the last packet of the batch before first and drops its
// frames: libFLAC fills a jump in the frame numbers with silence counted
// from the frame it decoded last, and so it does at a batch's start as it
// would in one pass over the stream.
//
// Threads: the owner (the decoder's input pin, on the graph thread) fills,
// hands on, takes back and releases batches; nothing else of it is called
// from elsewhere. Each worker has its own FLACFrameDecoder. A batch is the
// owner's while it is filled and from the moment it is seen decoded until
// it is released, and the one worker's that took it in between; one mutex
// orders the handing over, and a batch's decoded flag (an atomic) lets the
// owner look without the lock. A fixed ring of batches bounds the memory:
// with every batch out, the owner waits for the oldest.
class FLACDecodePool {
public:
    // Null when a decoder does not take the stream information or a thread
    // cannot be started.
    static std::unique_ptr<FLACDecodePool> create(const FLAC__StreamMetadata_StreamInfo& info, unsigned threads);
    // The workers finish the batch they hold and end; the rest is dropped.
    ~FLACDecodePool();

    FLACDecodePool(const FLACDecodePool&) = delete;
    FLACDecodePool& operator=(const FLACDecodePool&) = delete;

    // A batch is open, or a free one can be opened for the next packet.
    bool canAdd() const;
    // Adds bytes to the packet being gathered; only when canAdd().
    void addBytes(const uint8_t* data, size_t size);
    // Ends the packet; a batch holding enough is handed on to the workers.
    void endPacket();
    // Hands on the open batch, however little it holds.
    void submit();
    // The oldest batch handed on once it is decoded, else null.
    const FLACFrames* ready() const;
    // The same, waiting for it; null when no batch is out.
    const FLACFrames* wait();
    // The owner is done with the batch ready() or wait() gave.
    void release();
    // The workers place and convert every batch handed on from now on
    // (placed() holds what they made). Only before the first batch: later,
    // the placers are given back.
    std::unique_ptr<FLACChannelPlacers> placeOnWorkers(std::unique_ptr<FLACChannelPlacers> placers);
    bool placing() const { return placers_ != nullptr; }
    // What placing the batch ready() or wait() gave made.
    const PlacedFrames& placed() const { return slot(released_).placed; }
    // The placers back, once no batch is out.
    std::vector<std::unique_ptr<PcmPlacer>> takePlacers();
    // Batches handed on, decoded or not, that are not released yet.
    size_t outstanding() const { return size_t(submitted_ - released_); }

    unsigned threads() const { return unsigned(workers_.size()); }

private:
    struct Batch {
        std::vector<uint8_t> bytes;
        // Where each packet ends in `bytes`.
        std::vector<size_t> packetEnds;
        // The last packet of the batch before, decoded first and dropped.
        std::vector<uint8_t> leadIn;
        FLACFrames frames;
        PlacedFrames placed;
        std::atomic<bool> decoded {false};
        // Decoded and waiting to be placed; under the mutex.
        bool awaitsPlacing = false;
    };

    explicit FLACDecodePool(size_t batches);
    void run(FLACFrameDecoder* decoder);
    // With the lock held: places the decoded batches that are next in
    // order, unless another worker is at it, and shows them decoded.
    void placeInOrder(std::unique_lock<std::mutex>& lock);
    Batch& slot(uint64_t n) { return batches_[size_t(n % batchCount_)]; }
    const Batch& slot(uint64_t n) const { return batches_[size_t(n % batchCount_)]; }

    size_t batchCount_;
    std::unique_ptr<Batch[]> batches_;
    std::vector<std::unique_ptr<FLACFrameDecoder>> decoders_;
    std::vector<std::thread> workers_;

    // Owner only.
    bool open_ = false;
    uint64_t released_ = 0;
    // Written by the owner under the mutex.
    uint64_t submitted_ = 0;

    std::mutex mutex_;
    std::condition_variable work_;
    std::condition_variable decoded_;
    uint64_t taken_ = 0; // under the mutex
    bool stop_ = false;  // under the mutex
    // Set by the owner before any batch is handed on; then the worker's
    // that is placing (placingNow_), under the mutex.
    std::unique_ptr<FLACChannelPlacers> placers_;
    uint64_t placedUpTo_ = 0; // under the mutex
    bool placingNow_ = false; // under the mutex
};

} // namespace fg
