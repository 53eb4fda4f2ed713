#include "FLACDecodePool.h"

#include <system_error>

namespace fg {

namespace {
// A batch is handed on once it holds this much: enough to make the
// handing over rare, little enough to keep every worker busy.
constexpr size_t batchBytes = 128 * 1024;
constexpr size_t batchPackets = 32;
} // namespace

FLACDecodePool::FLACDecodePool(size_t batches)
    : batchCount_(batches)
    , batches_(std::make_unique<Batch[]>(batches))
{
}

std::unique_ptr<FLACDecodePool> FLACDecodePool::create(const FLAC__StreamMetadata_StreamInfo& info, unsigned threads)
{
    if (threads == 0)
        return nullptr;
    // Two batches a worker keeps each of them busy while the owner takes
    // the decoded ones back.
    std::unique_ptr<FLACDecodePool> pool(new FLACDecodePool(2 * size_t(threads) + 2));
    for (unsigned i = 0; i < threads; ++i) {
        auto decoder = std::make_unique<FLACFrameDecoder>();
        if (!decoder->start(info))
            return nullptr;
        pool->decoders_.push_back(std::move(decoder));
    }
    try {
        for (const auto& decoder : pool->decoders_) {
            FLACFrameDecoder* d = decoder.get();
            FLACDecodePool* p = pool.get();
            pool->workers_.emplace_back([p, d] { p->run(d); });
        }
    } catch (const std::system_error&) {
        return nullptr; // the workers that did start are ended with the pool
    }
    return pool;
}

FLACDecodePool::~FLACDecodePool()
{
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    work_.notify_all();
    for (std::thread& t : workers_)
        t.join();
}

bool FLACDecodePool::canAdd() const
{
    return open_ || submitted_ - released_ < batchCount_;
}

void FLACDecodePool::addBytes(const uint8_t* data, size_t size)
{
    if (!open_) {
        Batch& b = slot(submitted_);
        b.bytes.clear();
        b.packetEnds.clear();
        b.leadIn.clear();
        // The batch before is out or released, and its slot not yet used
        // again: its bytes stay as they are, and workers only read them.
        if (submitted_ > 0) {
            const Batch& before = slot(submitted_ - 1);
            const size_t n = before.packetEnds.size();
            if (n > 0) {
                const size_t from = n > 1 ? before.packetEnds[n - 2] : 0;
                b.leadIn.assign(before.bytes.begin() + std::ptrdiff_t(from),
                                before.bytes.begin() + std::ptrdiff_t(before.packetEnds[n - 1]));
            }
        }
        open_ = true;
    }
    slot(submitted_).bytes.insert(slot(submitted_).bytes.end(), data, data + size);
}

void FLACDecodePool::endPacket()
{
    if (!open_)
        addBytes(nullptr, 0); // an empty packet is still one
    Batch& b = slot(submitted_);
    b.packetEnds.push_back(b.bytes.size());
    if (b.bytes.size() >= batchBytes || b.packetEnds.size() >= batchPackets)
        submit();
}

void FLACDecodePool::submit()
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

const FLACFrames* FLACDecodePool::ready() const
{
    if (submitted_ == released_)
        return nullptr;
    const Batch& b = slot(released_);
    return b.decoded.load(std::memory_order_acquire) ? &b.frames : nullptr;
}

const FLACFrames* FLACDecodePool::wait()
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
    return &b.frames;
}

void FLACDecodePool::release()
{
    if (submitted_ == released_)
        return;
    slot(released_).decoded.store(false, std::memory_order_relaxed);
    ++released_;
}

void FLACDecodePool::run(FLACFrameDecoder* decoder)
{
    FLACFrames leadIn;
    std::unique_lock lock(mutex_);
    for (;;) {
        work_.wait(lock, [this] { return stop_ || taken_ < submitted_; });
        if (stop_)
            return;
        Batch& b = slot(taken_++);
        lock.unlock();
        b.frames.clear();
        try {
            // libFLAC fills a jump in the frame numbers with silence of its
            // own, counting from the frame it decoded last: that is the one
            // before the batch, decoded again, not one of the batch this
            // decoder had before.
            leadIn.clear();
            if (!decoder->flush())
                leadIn.gaveUp = true;
            if (!b.leadIn.empty())
                decoder->decodePacket(b.leadIn.data(), b.leadIn.size(), leadIn);
            b.frames.gaveUp = leadIn.gaveUp;
            size_t from = 0;
            for (const size_t end : b.packetEnds) {
                if (b.frames.gaveUp)
                    break;
                decoder->decodePacket(b.bytes.data() + from, end - from, b.frames);
                from = end;
            }
        } catch (...) {
            // No memory for the frames: this is as far as the stream goes.
            b.frames.damaged = true;
            b.frames.gaveUp = true;
        }
        lock.lock();
        if (placers_) {
            b.awaitsPlacing = true;
            placeInOrder(lock);
            continue;
        }
        b.decoded.store(true, std::memory_order_release);
        decoded_.notify_one();
    }
}

void FLACDecodePool::placeInOrder(std::unique_lock<std::mutex>& lock)
{
    while (!placingNow_ && placedUpTo_ < taken_ && slot(placedUpTo_).awaitsPlacing) {
        Batch& b = slot(placedUpTo_);
        b.awaitsPlacing = false;
        placingNow_ = true;
        lock.unlock();
        try {
            placers_->place(b.frames, b.placed);
        } catch (...) {
            // No memory for the output: this is as far as the stream goes.
            b.frames.damaged = true;
            b.frames.gaveUp = true;
        }
        lock.lock();
        placingNow_ = false;
        ++placedUpTo_;
        b.decoded.store(true, std::memory_order_release);
        decoded_.notify_one();
    }
}

std::unique_ptr<FLACChannelPlacers> FLACDecodePool::placeOnWorkers(std::unique_ptr<FLACChannelPlacers> placers)
{
    std::lock_guard lock(mutex_);
    if (submitted_ > 0 || open_ || placers_)
        return placers;
    placers_ = std::move(placers);
    return nullptr;
}

std::vector<std::unique_ptr<PcmPlacer>> FLACDecodePool::takePlacers()
{
    std::lock_guard lock(mutex_);
    if (!placers_ || submitted_ != released_ || placingNow_)
        return {};
    return placers_->take();
}

} // namespace fg
