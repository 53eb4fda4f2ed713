/*
 * Decides which playback moves are legal and carries them out. apply() asks transition() for the
 * next state, stores it, and then calls the listener if the state differs. transition() and the
 * static isActive() depend on their arguments alone, so a move can be tried out without making it.
 * The two name functions return string literals, which a caller must not free.
 */
#include "PlaybackStateMachine.h"

const char* playbackStateName(PlaybackState state)
{
    switch (state) {
    case PlaybackState::Idle: return "Idle";
    case PlaybackState::Buffering: return "Buffering";
    case PlaybackState::Playing: return "Playing";
    case PlaybackState::Paused: return "Paused";
    case PlaybackState::Stalled: return "Stalled";
    }
    return "?";
}

const char* playbackEventName(PlaybackEvent event)
{
    switch (event) {
    case PlaybackEvent::DownloadStarted: return "DownloadStarted";
    case PlaybackEvent::SoundStarted: return "SoundStarted";
    case PlaybackEvent::Resumed: return "Resumed";
    case PlaybackEvent::PauseAsked: return "PauseAsked";
    case PlaybackEvent::DecodedEndReached: return "DecodedEndReached";
    case PlaybackEvent::DownloadFailed: return "DownloadFailed";
    case PlaybackEvent::Stopped: return "Stopped";
    }
    return "?";
}

bool PlaybackStateMachine::isActive(PlaybackState state)
{
    return state == PlaybackState::Playing || state == PlaybackState::Paused || state == PlaybackState::Stalled;
}

std::optional<PlaybackState> PlaybackStateMachine::transition(PlaybackState from, PlaybackEvent event)
{
    using S = PlaybackState;
    switch (event) {
    case PlaybackEvent::DownloadStarted:
        // A second DownloadStarted while already Buffering falls through to the refusal, so it
        // does not count as a new start.
        if (from == S::Idle)
            return S::Buffering;
        break;
    case PlaybackEvent::SoundStarted:
        if (from == S::Idle || from == S::Buffering)
            return S::Playing;
        break;
    case PlaybackEvent::DownloadFailed:
        if (from == S::Buffering)
            return S::Idle;
        break;
    case PlaybackEvent::Resumed:
        // Resumed while Playing is accepted and leads back to Playing: apply() then returns true,
        // yet the listener stays silent.
        if (isActive(from))
            return S::Playing;
        break;
    case PlaybackEvent::PauseAsked:
        if (isActive(from))
            return S::Paused;
        break;
    case PlaybackEvent::DecodedEndReached:
        if (isActive(from))
            return S::Stalled;
        break;
    case PlaybackEvent::Stopped:
        if (from != S::Idle)
            return S::Idle;
        break;
    }
    return std::nullopt;
}

bool PlaybackStateMachine::apply(PlaybackEvent event)
{
    const std::optional<PlaybackState> next = transition(m_state, event);
    if (!next)
        return false;
    // The old state is saved because m_state is overwritten before the listener runs. A listener
    // that reads state() therefore sees the new state, and one that calls apply() moves on from
    // it.
    const PlaybackState was = m_state;
    m_state = *next;
    if (was != m_state && m_listener)
        m_listener(was, m_state, event);
    return true;
}
