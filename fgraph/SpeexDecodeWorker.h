#pragma once

#include "SpeexPacketDecoder.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace fg {

// Decodes the audio packets of one Speex stream on a thread of its own.
// Each packet carries on from the decoder state the one before left, so a
// stream cannot be split among workers; but the two legs of a call each
// have their own, and decode side by side. The packets are gathered into
// batches, the worker decodes them in turn and they come back in the order
// they went in, each packet's PCM with what came in beside it (its time
// stamp, whether it followed a gap or was the last), so that the owner
// hands them on as if it had decoded them itself.
//
// Threads: the owner (the decoder's input pin, on the graph thread) fills,
// hands on, takes back and releases batches; nothing else of it is called
// from elsewhere. The worker alone uses the SpeexPacketDecoder it is given
// while it runs. A batch is the owner's while it is filled and from the moment it
// is seen decoded until it is released, and the worker's in between; one
// mutex orders the handing over, and a batch's decoded flag (an atomic)
// lets the owner look without the lock. A fixed ring of batches bounds the
// memory: with every batch out, the owner waits for the oldest.
class SpeexDecodeWorker {
public:
    struct Packet {
        // Where the packet ends in the batch's bytes, its PCM in the
        // batch's pcm.
        size_t bytesEnd = 0;
        size_t pcmBegin = 0;
        size_t pcmEnd = 0;
        int64_t end = -1;
        bool afterGap = false;
        bool last = false;
        bool damaged = false;
    };
    struct Batch {
        std::vector<uint8_t> bytes;
        std::vector<Packet> packets;
        std::vector<int16_t> pcm;
        std::atomic<bool> decoded {false};
    };

    // The worker decodes with `decoder`, which outlives it and which nobody
    // else uses meanwhile. Null when the thread cannot be started.
    static std::unique_ptr<SpeexDecodeWorker> create(SpeexPacketDecoder* decoder);
    // The worker finishes the batch it holds and ends; the rest is dropped.
    ~SpeexDecodeWorker();

    SpeexDecodeWorker(const SpeexDecodeWorker&) = delete;
    SpeexDecodeWorker& operator=(const SpeexDecodeWorker&) = delete;

    // A batch is open, or a free one can be opened for the next packet.
    bool canAdd() const;
    // One whole packet; only when canAdd(). A batch holding enough is
    // handed on to the worker.
    void add(const uint8_t* data, size_t size, int64_t end, bool afterGap, bool last);
    // Hands on the open batch, however little it holds.
    void submit();
    // The oldest batch handed on once it is decoded, else null.
    const Batch* ready() const;
    // The same, waiting for it; null when no batch is out.
    const Batch* wait();
    // The owner is done with the batch ready() or wait() gave.
    void release();

private:
    explicit SpeexDecodeWorker(SpeexPacketDecoder* decoder);
    void run();
    void decode(Batch& b);
    Batch& slot(uint64_t n) { return batches_[size_t(n % batchCount)]; }
    const Batch& slot(uint64_t n) const { return batches_[size_t(n % batchCount)]; }

    // Four batches keep the worker busy while the owner takes the decoded
    // ones back.
    static constexpr size_t batchCount = 4;
    std::unique_ptr<Batch[]> batches_;
    SpeexPacketDecoder* decoder_;
    const size_t packetSamples_;
    std::thread thread_;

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
};

} // namespace fg
