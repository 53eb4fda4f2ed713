/*
 * Takes page ranges from the writer into a mutex-guarded queue, which a worker thread swaps out
 * whole and populates with the mutex released. After one refusal the rest of that batch is
 * skipped, and refused() stays true from then on.
 */
#include "PagePrefaulter.h"

#include "PcmRegion.h"

PagePrefaulter::PagePrefaulter()
    : m_thread([this] { run(); })
{
}

PagePrefaulter::~PagePrefaulter()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

void PagePrefaulter::request(const PcmRegion* region, size_t offset, size_t bytes)
{
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back({region, offset, bytes});
    }
    m_wake.notify_one();
}

bool PagePrefaulter::refused() const
{
    std::lock_guard lock(m_mutex);
    return m_refused;
}

void PagePrefaulter::run()
{
    std::vector<Range> ranges;
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || !m_queue.empty(); });
        // Stop wins over queued work: ranges still waiting are dropped, while a batch already
        // swapped out runs through before join() returns.
        if (m_stop)
            return;
        ranges.swap(m_queue);
        lock.unlock();
        bool refused = false;
        for (const Range& r : ranges)
            if (!refused && !r.region->populate(r.offset, r.bytes))
                refused = true;
        ranges.clear();
        lock.lock();
        m_refused = m_refused || refused;
    }
}
