#pragma once

#include <QtGlobal>

#include <chrono>
#include <functional>
#include <thread>

// Watches a running script from a thread of its own, since a busy script
// keeps the event loop from ever seeing a timer or a notifier. It trips
// once: when the time is up, when the process holds more memory than it
// did at start() by more than the allowance, or when a stop request comes
// on a descriptor.
//
// start() and stop() belong to the thread that owns the watchdog, one watch
// at a time; the trip function runs on the watchdog's thread and must be
// quick and thread-safe. Once stop() has returned it no longer runs.
class ScriptWatchdog {
public:
    enum class Reason { TimeUp, OutOfMemory, StopRequested };

    struct Limits {
        std::chrono::milliseconds time { 0 }; // none when 0
        qint64 memoryBytes = 0; // none when 0
        // Readable when the script must stop: one byte, the exit status to
        // stop with, or the end of the stream (status -1). None when -1.
        int stopDescriptor = -1;
    };
    using Trip = std::function<void(Reason reason, int stopStatus)>;

    // How long to wait before the memory is looked at again, with
    // `headroomBytes` left under the limit: as long as the fastest growth
    // a script reaches would take to use half of it, between 10 and 250 ms.
    // Far from the limit (a script idling, a paused player) the process is
    // not woken a hundred times a second; near it, it is looked at often.
    static std::chrono::milliseconds memoryInterval(qint64 headroomBytes);

    ScriptWatchdog();
    ~ScriptWatchdog();

    ScriptWatchdog(const ScriptWatchdog&) = delete;
    ScriptWatchdog& operator=(const ScriptWatchdog&) = delete;

    // Nothing to watch starts no thread.
    void start(const Limits& limits, Trip trip);
    void stop();

private:
    void watch(Limits limits, qint64 baseline, Trip trip);

    int m_wake = -1; // an eventfd that stop() signals
    std::thread m_thread;
};
