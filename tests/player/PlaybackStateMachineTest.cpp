// Every move of the playback state machine, allowed or refused: a change
// to the table shows here as a row that no longer holds.

#include "player/PlaybackStateMachine.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using S = PlaybackState;
using E = PlaybackEvent;

struct Row {
    S from;
    E event;
    std::optional<S> to; // nullopt: refused
};

const Row rows[] = {
    // A download starts only from rest.
    { S::Idle, E::DownloadStarted, S::Buffering },
    { S::Buffering, E::DownloadStarted, std::nullopt },
    { S::Playing, E::DownloadStarted, std::nullopt },
    { S::Paused, E::DownloadStarted, std::nullopt },
    { S::Stalled, E::DownloadStarted, std::nullopt },
    // The sound opens on a complete item at rest or on one that buffered.
    { S::Idle, E::SoundStarted, S::Playing },
    { S::Buffering, E::SoundStarted, S::Playing },
    { S::Playing, E::SoundStarted, std::nullopt },
    { S::Paused, E::SoundStarted, std::nullopt },
    { S::Stalled, E::SoundStarted, std::nullopt },
    // Only a wait for the first audio ends in a failed download.
    { S::Idle, E::DownloadFailed, std::nullopt },
    { S::Buffering, E::DownloadFailed, S::Idle },
    { S::Playing, E::DownloadFailed, std::nullopt },
    { S::Paused, E::DownloadFailed, std::nullopt },
    { S::Stalled, E::DownloadFailed, std::nullopt },
    // Resuming, pausing and stalling need the sound device's audio.
    { S::Idle, E::Resumed, std::nullopt },
    { S::Buffering, E::Resumed, std::nullopt },
    { S::Playing, E::Resumed, S::Playing },
    { S::Paused, E::Resumed, S::Playing },
    { S::Stalled, E::Resumed, S::Playing },
    { S::Idle, E::PauseAsked, std::nullopt },
    { S::Buffering, E::PauseAsked, std::nullopt },
    { S::Playing, E::PauseAsked, S::Paused },
    { S::Paused, E::PauseAsked, S::Paused },
    { S::Stalled, E::PauseAsked, S::Paused },
    { S::Idle, E::DecodedEndReached, std::nullopt },
    { S::Buffering, E::DecodedEndReached, std::nullopt },
    { S::Playing, E::DecodedEndReached, S::Stalled },
    { S::Paused, E::DecodedEndReached, S::Stalled },
    { S::Stalled, E::DecodedEndReached, S::Stalled },
    // A stop ends anything but rest.
    { S::Idle, E::Stopped, std::nullopt },
    { S::Buffering, E::Stopped, S::Idle },
    { S::Playing, E::Stopped, S::Idle },
    { S::Paused, E::Stopped, S::Idle },
    { S::Stalled, E::Stopped, S::Idle },
};

std::string nameOf(const Row& r)
{
    return std::string(playbackStateName(r.from)) + " + " + playbackEventName(r.event);
}

TEST(PlaybackStateMachine, EveryStateAndEventIsInTheTable)
{
    // 5 states by 7 events, each once.
    std::vector<std::string> seen;
    for (const Row& r : rows)
        seen.push_back(nameOf(r));
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end());
    EXPECT_EQ(seen.size(), 5u * 7u);
}

TEST(PlaybackStateMachine, TransitionsAreTheTablesAndRefusedMovesLeaveTheState)
{
    for (const Row& r : rows) {
        SCOPED_TRACE(nameOf(r));
        EXPECT_EQ(PlaybackStateMachine::transition(r.from, r.event), r.to);
    }
}

// apply() walks the same table and tells the listener once per change,
// never for a refused move or a move to the same state.
TEST(PlaybackStateMachine, TheListenerHearsEveryChangeFromOnePlace)
{
    PlaybackStateMachine m;
    std::vector<std::string> heard;
    m.setListener([&](S from, S to, E why) {
        heard.push_back(std::string(playbackStateName(from)) + ">" + playbackStateName(to) + " " + playbackEventName(why));
    });
    EXPECT_FALSE(m.apply(E::PauseAsked));
    EXPECT_TRUE(m.apply(E::DownloadStarted));
    EXPECT_TRUE(m.apply(E::SoundStarted));
    EXPECT_TRUE(m.apply(E::Resumed)); // play() while playing: no change
    EXPECT_TRUE(m.apply(E::DecodedEndReached));
    EXPECT_FALSE(m.apply(E::DownloadFailed));
    EXPECT_TRUE(m.apply(E::Resumed));
    EXPECT_TRUE(m.apply(E::Stopped));
    EXPECT_EQ(m.state(), S::Idle);
    const std::vector<std::string> expected = {
        "Idle>Buffering DownloadStarted", "Buffering>Playing SoundStarted", "Playing>Stalled DecodedEndReached",
        "Stalled>Playing Resumed",        "Playing>Idle Stopped",
    };
    EXPECT_EQ(heard, expected);
}

} // namespace
