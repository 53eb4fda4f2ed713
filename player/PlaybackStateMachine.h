#pragma once

#include "PlaybackState.h"

#include <functional>
#include <optional>

// What moves playback from one state to another.
enum class PlaybackEvent {
    DownloadStarted, // the current item's transfer began
    SoundStarted,    // the sound device opened on the item's audio
    Resumed,         // play(), more audio after a stall, a seek back into the audio
    PauseAsked,      // pause(), the end of a playFor or of a played selection
    DecodedEndReached, // the cursor reached the decoded end, or a seek went past it
    DownloadFailed,  // the transfer ended with nothing to play
    Stopped,         // stop(), clear(), leaving the item
};

const char* playbackEventName(PlaybackEvent event);

// The playback state as one machine: a transition function over the
// events, which refuses every move not in its table, and a state that
// changes only through apply(), which tells the listener of every change
// from that one place.
//
// The table (every other pair is refused and leaves the state):
//   Idle                     DownloadStarted   -> Buffering
//   Idle, Buffering          SoundStarted      -> Playing
//   Buffering                DownloadFailed    -> Idle
//   Playing, Paused, Stalled Resumed           -> Playing
//   Playing, Paused, Stalled PauseAsked        -> Paused
//   Playing, Paused, Stalled DecodedEndReached -> Stalled
//   any but Idle             Stopped           -> Idle
//
// Threads: GUI thread only. Holds no reference to anything.
class PlaybackStateMachine {
public:
    using Listener = std::function<void(PlaybackState from, PlaybackState to, PlaybackEvent why)>;

    // The state `event` moves `from` to; nullopt for a move the table refuses.
    static std::optional<PlaybackState> transition(PlaybackState from, PlaybackEvent event);

    PlaybackState state() const { return m_state; }
    // Told after every change of state (not for a move to the same state).
    void setListener(Listener listener) { m_listener = std::move(listener); }
    // False, with the state unchanged, when the table refuses the move.
    bool apply(PlaybackEvent event);

    // Playing, paused or stalled: the sound device holds the item's audio.
    bool isActive() const { return isActive(m_state); }
    static bool isActive(PlaybackState state);

private:
    PlaybackState m_state = PlaybackState::Idle;
    Listener m_listener;
};
