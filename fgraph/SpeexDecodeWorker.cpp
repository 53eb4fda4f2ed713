#include "SpeexDecodeWorker.h"

#include <system_error>

namespace fg {

namespace {
// A batch is handed on once it holds this many packets (a second or more
// of a call) or room for this many samples: enough to make the handing over
// rare, little enough to keep the decoded audio close behind the input and
// the ring small whatever the frames per packet.
constexpr size_t batchPackets = 64;
constexpr size_t batchSamples = 64 * 640;
} // namespace

SpeexDecodeWorker::SpeexDecodeWorker(SpeexPacketDecoder* decoder)
    : batches_(std::make_unique<Batch[]>(batchCount))
    , decoder_(decoder)
    , packetSamples_(decoder_->packetSamples())
{
}

std::unique_ptr<SpeexDecodeWorker> SpeexDecodeWorker::create(SpeexPacketDecoder* decoder)
{
    if (!decoder)
        return nullptr;
    std::unique_ptr<SpeexDecodeWorker> worker(new SpeexDecodeWorker(decoder));
    try {
        SpeexDecodeWorker* w = worker.get();
        worker->thread_ = std::thread([w] { w->run(); });
    } catch (const std::system_error&) {
        return nullptr;
    }
    return worker;
}

SpeexDecodeWorker::~SpeexDecodeWorker()
{
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    work_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

bool SpeexDecodeWorker::canAdd() const
{
    return open_ || submitted_ - released_ < batchCount;
}

void SpeexDecodeWorker::add(const uint8_t* data, size_t size, int64_t end, bool afterGap, bool last)
{
    Batch& b = slot(submitted_);
    if (!open_) {
        b.bytes.clear();
        b.packets.clear();
        open_ = true;
    }
    b.bytes.insert(b.bytes.end(), data, data + size);
    Packet p;
    p.bytesEnd = b.bytes.size();
    p.end = end;
    p.afterGap = afterGap;
    p.last = last;
    b.packets.push_back(p);
    if (b.packets.size() >= batchPackets || b.packets.size() * packetSamples_ >= batchSamples || last)
        submit();
}

void SpeexDecodeWorker::submit()
{
    if (!open_)
        return;
    open_ = false;
    {
        std::lock_guard lock(mutex_);
        ++submitted_;
    }
    work_.notify_one();
}

const SpeexDecodeWorker::Batch* SpeexDecodeWorker::ready() const
{
    if (submitted_ == released_)
        return nullptr;
    const Batch& b = slot(released_);
    return b.decoded.load(std::memory_order_acquire) ? &b : nullptr;
}

const SpeexDecodeWorker::Batch* SpeexDecodeWorker::wait()
{
    if (submitted_ == released_)
        submit();
    if (submitted_ == released_)
        return nullptr;
    Batch& b = slot(released_);
    if (!b.decoded.load(std::memory_order_acquire)) {
        std::unique_lock lock(mutex_);
        decoded_.wait(lock, [&b] { return b.decoded.load(std::memory_order_acquire); });
    }
    return &b;
}

void SpeexDecodeWorker::release()
{
    if (submitted_ == released_)
        return;
    slot(released_).decoded.store(false, std::memory_order_relaxed);
    ++released_;
}

void SpeexDecodeWorker::decode(Batch& b)
{
    b.pcm.resize(b.packets.size() * packetSamples_);
    size_t from = 0;
    size_t at = 0;
    for (Packet& p : b.packets) {
        const SpeexPacketDecoder::Decoded d = decoder_->decode(b.bytes.data() + from, p.bytesEnd - from, b.pcm.data() + at);
        p.pcmBegin = at;
        p.pcmEnd = at + d.samples;
        p.damaged = d.damaged;
        at = p.pcmEnd;
        from = p.bytesEnd;
    }
}

void SpeexDecodeWorker::run()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        work_.wait(lock, [this] { return stop_ || taken_ < submitted_; });
        if (stop_)
            return;
        Batch& b = slot(taken_++);
        lock.unlock();
        try {
            decode(b);
        } catch (...) {
            // No memory for the PCM: the batch comes back without any, as
            // if every packet in it were lost.
            for (Packet& p : b.packets) {
                p.pcmBegin = p.pcmEnd = 0;
                p.damaged = true;
            }
        }
        lock.lock();
        b.decoded.store(true, std::memory_order_release);
        decoded_.notify_one();
    }
}

} // namespace fg
