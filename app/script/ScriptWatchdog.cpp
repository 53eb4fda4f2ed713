/*
 * Polls an eventfd and an optional stop descriptor on a second thread, with a timeout set by the
 * nearer of the deadline and the next memory check. start() ends a former watch, takes the memory
 * baseline and gives the thread its own copy of the limits; stop() signals the eventfd and joins.
 * watch() returns after its first trip, yet the thread stays joinable until stop() collects it.
 */
#include "app/script/ScriptWatchdog.h"

#include "app/script/ProcessMemory.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

ScriptWatchdog::ScriptWatchdog()
    : m_wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
}

ScriptWatchdog::~ScriptWatchdog()
{
    stop();
    if (m_wake >= 0)
        ::close(m_wake);
}

void ScriptWatchdog::start(const Limits& limits, Trip trip)
{
    stop();
    if (limits.time.count() <= 0 && limits.memoryBytes <= 0 && limits.stopDescriptor < 0)
        return;
    // Measured here, before the script has run a line of its own.
    const qint64 baseline = limits.memoryBytes > 0 ? ProcessMemory::residentBytes() : 0;
    m_thread = std::thread(&ScriptWatchdog::watch, this, limits, baseline, std::move(trip));
}

void ScriptWatchdog::stop()
{
    if (!m_thread.joinable())
        return;
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(m_wake, &one, sizeof one);
    m_thread.join();
    // The counter must go back to zero once the thread has gone, or the next watch would find
    // m_wake readable and end at once.
    uint64_t count = 0;
    [[maybe_unused]] const ssize_t read = ::read(m_wake, &count, sizeof count);
}

std::chrono::milliseconds ScriptWatchdog::memoryInterval(qint64 headroomBytes)
{
    // About 4 GiB a second: native code filling fresh memory.
    constexpr qint64 fastestBytesPerMs = qint64(4) << 20;
    // With 1 GiB left, half is 512 MiB, which at 4 MiB a millisecond gives 128 ms; 2 GiB gives
    // 256, cut to 250, and 64 MiB gives 8, raised to 10.
    const qint64 ms = std::max<qint64>(headroomBytes, 0) / 2 / fastestBytesPerMs;
    return std::chrono::milliseconds(std::clamp<qint64>(ms, 10, 250));
}

void ScriptWatchdog::watch(Limits limits, qint64 baseline, Trip trip)
{
    using Clock = std::chrono::steady_clock;
    const bool timed = limits.time.count() > 0;
    const Clock::time_point deadline = Clock::now() + limits.time;
    const bool metered = limits.memoryBytes > 0 && baseline >= 0;

    qint64 used = baseline;
    pollfd fds[2] = { { m_wake, POLLIN, 0 }, { limits.stopDescriptor, POLLIN, 0 } };
    const nfds_t count = limits.stopDescriptor >= 0 ? 2 : 1;
    for (;;) {
        int waitMs = -1;
        if (timed) {
            // Rounded up, so that poll() does not return just short of the deadline and spin on
            // waits of 0 ms.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            waitMs = int(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
        }
        if (metered) {
            const int interval = int(memoryInterval(limits.memoryBytes - (used - baseline)).count());
            waitMs = waitMs < 0 ? interval : std::min(waitMs, interval);
        }
        const int ready = ::poll(fds, count, waitMs);
        if (ready < 0 && errno != EINTR)
            return;
        if (ready > 0 && fds[0].revents != 0)
            return;
        if (ready > 0 && count > 1 && (fds[1].revents & POLLNVAL) != 0) {
            fds[1].fd = -1; // not a descriptor: nothing will ever come
        } else if (ready > 0 && count > 1 && fds[1].revents != 0) {
            unsigned char status = 0;
            const ssize_t n = ::read(limits.stopDescriptor, &status, 1);
            // EAGAIN and EINTR mean no status yet, so the loop goes on; the end of the stream or
            // another read error trips with status -1.
            if (n >= 0 || (errno != EAGAIN && errno != EINTR)) {
                trip(Reason::StopRequested, n > 0 ? int(status) : -1);
                return;
            }
        }
        if (metered)
            used = ProcessMemory::residentBytes();
        // Memory is tested before time, so a run found past both limits is reported as
        // OutOfMemory.
        if (metered && used - baseline > limits.memoryBytes) {
            trip(Reason::OutOfMemory, 0);
            return;
        }
        if (timed && Clock::now() >= deadline) {
            trip(Reason::TimeUp, 0);
            return;
        }
    }
}
