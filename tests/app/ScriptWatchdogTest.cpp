// The script watchdog on its own: each limit trips it once, with its reason,
// and a stopped watch never trips.

#include "app/script/ScriptWatchdog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <optional>
#include <thread>
#include <memory>
#include <vector>

#include <unistd.h>

namespace {

using namespace std::chrono_literals;

struct Trip {
    ScriptWatchdog::Reason reason;
    int status;
};

// Starts `watchdog` and waits up to five seconds for its one trip.
std::optional<Trip> awaitTrip(ScriptWatchdog& watchdog, const ScriptWatchdog::Limits& limits)
{
    auto promise = std::make_shared<std::promise<Trip>>();
    std::future<Trip> tripped = promise->get_future();
    watchdog.start(limits, [promise](ScriptWatchdog::Reason r, int s) { promise->set_value({ r, s }); });
    if (tripped.wait_for(5s) != std::future_status::ready)
        return std::nullopt;
    return tripped.get();
}

TEST(ScriptWatchdog, EachLimitTripsWithItsReason)
{
    {
        ScriptWatchdog watchdog;
        ScriptWatchdog::Limits limits;
        limits.time = 30ms;
        const auto trip = awaitTrip(watchdog, limits);
        ASSERT_TRUE(trip);
        EXPECT_EQ(trip->reason, ScriptWatchdog::Reason::TimeUp);
    }
    {
        // Memory the process takes after the start counts, once touched.
        ScriptWatchdog watchdog;
        ScriptWatchdog::Limits limits;
        limits.memoryBytes = qint64(16) << 20;
        std::vector<char> grown;
        auto promise = std::make_shared<std::promise<Trip>>();
        std::future<Trip> tripped = promise->get_future();
        watchdog.start(limits, [promise](ScriptWatchdog::Reason r, int s) { promise->set_value({ r, s }); });
        grown.resize(size_t(64) << 20);
        std::memset(grown.data(), 1, grown.size());
        ASSERT_EQ(tripped.wait_for(5s), std::future_status::ready);
        EXPECT_EQ(tripped.get().reason, ScriptWatchdog::Reason::OutOfMemory);
    }
    for (const int status : { 130, -1 }) {
        // A status byte, or the other end closing: that end's process is
        // gone, and the run must not outlive it.
        SCOPED_TRACE(status);
        int pipe[2];
        ASSERT_EQ(::pipe(pipe), 0);
        ScriptWatchdog watchdog;
        ScriptWatchdog::Limits limits;
        limits.stopDescriptor = pipe[0];
        if (status >= 0) {
            const unsigned char byte = static_cast<unsigned char>(status);
            ASSERT_EQ(::write(pipe[1], &byte, 1), 1);
        }
        ::close(pipe[1]);
        const auto trip = awaitTrip(watchdog, limits);
        ::close(pipe[0]);
        ASSERT_TRUE(trip);
        EXPECT_EQ(trip->reason, ScriptWatchdog::Reason::StopRequested);
        EXPECT_EQ(trip->status, status);
    }
}

TEST(ScriptWatchdog, AStoppedWatchNeverTrips)
{
    std::atomic<int> trips { 0 };
    {
        ScriptWatchdog watchdog;
        ScriptWatchdog::Limits limits;
        limits.time = 50ms;
        watchdog.start(limits, [&trips](ScriptWatchdog::Reason, int) { ++trips; });
        watchdog.stop();
        // Started again, the next watch is a new one.
        limits.time = 10s;
        watchdog.start(limits, [&trips](ScriptWatchdog::Reason, int) { ++trips; });
    } // the destructor stops it
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(trips, 0);
}

} // namespace
