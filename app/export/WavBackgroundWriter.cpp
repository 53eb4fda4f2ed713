/*
 * Runs a loop on a second thread that appends settled audio, while wake() signals it and holds its
 * caller back when it lags. m_mutex guards the flags and m_done, which both sides share.
 */
#include "app/export/WavBackgroundWriter.h"

#include "app/export/WavWriter.h"

#include <algorithm>
#include <chrono>

WavBackgroundWriter::WavBackgroundWriter(WavWriter& writer, const Legs& legs)
    : m_writer(writer)
    , m_legs(legs)
    , m_thread([this] { run(); })
{
}

WavBackgroundWriter::~WavBackgroundWriter()
{
    stop();
}

void WavBackgroundWriter::wake()
{
    // Waking per decoded page would cost a futex call every 8 KB.
    const uint64_t wakeFrames = (1u << 20) / (2u * unsigned(std::max<qsizetype>(1, m_legs.size())));
    const uint64_t settled = WavWriter::settledFrames(m_legs);
    if (settled < m_wokenAt + wakeFrames)
        return;
    m_wokenAt = settled;
    // With two legs a frame takes 4 bytes, so the limit is 1,048,576 frames, and a held caller
    // goes on once the lag is down to 524,288.
    const uint64_t maxBehind = (4u << 20) / (2u * unsigned(std::max<qsizetype>(1, m_legs.size())));
    std::unique_lock lock(m_mutex);
    m_pending = true;
    m_wake.notify_one();
    if (settled > m_done + maxBehind)
        m_progress.wait(lock, [&] { return m_ended || settled <= m_done + maxBehind / 2; });
}

void WavBackgroundWriter::stop()
{
    if (!m_thread.joinable())
        return;
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

void WavBackgroundWriter::run()
{
    std::unique_lock lock(m_mutex);
    while (!m_stop) {
        // A missed wake-up costs a little time, never audio: the next round
        // takes whatever has settled by then.
        m_wake.wait_for(lock, std::chrono::milliseconds(50), [this] { return m_pending || m_stop; });
        if (m_stop)
            break;
        m_pending = false;
        // Unlocked while writing, so that wake() and stop() can set their flags without waiting
        // for the disk.
        lock.unlock();
        const bool ok = m_writer.append(m_legs);
        lock.lock();
        m_done = m_writer.framesWritten();
        m_progress.notify_one();
        if (!ok)
            break;
    }
    // Releases a held wake() after a failed append, when m_done would no longer advance.
    m_ended = true;
    m_progress.notify_one();
}
