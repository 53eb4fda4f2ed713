#pragma once

// Where playback of the current item stands. PlaybackStateMachine lists
// the moves between the states and what causes each.
enum class PlaybackState {
    Idle,      // nothing playing and nothing waiting to
    Buffering, // the item downloads; playback starts once enough is decoded
    Playing,   // the sound device plays
    Paused,    // held at the cursor by the host or a playFor end
    Stalled,   // held at the decoded end (or short of a seek) until more arrives
};

const char* playbackStateName(PlaybackState state);
