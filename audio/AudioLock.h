#pragma once

#include <mutex>

// Holds SDL's lock of the process's audio stream for its lifetime. SDL runs
// the stream's callback with the same lock held, so while an AudioLock
// exists no fill is running and none starts. Without an open stream it
// holds nothing, and nothing needs it.
//
// SDL's lock belongs to the device and goes with it, so it must not be
// taken while another thread closes the device: closing() is held by the
// back-end's closer thread across SDL_CloseAudio(), and an AudioLock takes
// it first (waiting, at worst, for the rest of that close).
//
// GUI thread only; never hold one across closing the stream (closing waits
// for the audio thread, which waits for the lock).
class AudioLock {
public:
    AudioLock();
    ~AudioLock();

    AudioLock(const AudioLock&) = delete;
    AudioLock& operator=(const AudioLock&) = delete;

    static std::mutex& closing();

private:
    std::lock_guard<std::mutex> closed_;
};
