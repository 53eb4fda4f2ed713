#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

class PcmRegion;

// Faults fresh anonymous pages in on a thread of its own, a little ahead of
// the thread that is about to write them: the kernel zeroes every new page
// on its first touch, and for an hour of a call that is a good part of what
// storing it costs. Done beside the writer, the zeroing overlaps its work
// instead of stalling its copies. What the pages hold is never touched
// (PcmRegion::populate()), so it is safe however far the writer has got.
//
// Ownership: one per PcmStore, which destroys it before its regions; the
// thread ends with it, after the range it is on. request() is the store's
// writer thread's; the thread only calls populate().
class PagePrefaulter {
public:
    // Throws std::system_error when no thread can be started.
    PagePrefaulter();
    ~PagePrefaulter();

    PagePrefaulter(const PagePrefaulter&) = delete;
    PagePrefaulter& operator=(const PagePrefaulter&) = delete;

    void request(const PcmRegion* region, size_t offset, size_t bytes);
    // The kernel refused once (too old): further requests are of no use.
    bool refused() const;

private:
    struct Range {
        const PcmRegion* region;
        size_t offset;
        size_t bytes;
    };

    void run();

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<Range> m_queue;
    bool m_stop = false;
    bool m_refused = false;
    std::thread m_thread;
};
