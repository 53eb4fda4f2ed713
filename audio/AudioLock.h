#pragma once

// Holds SDL's lock of the process's audio stream for its lifetime. SDL runs
// the stream's callback with the same lock held, so while an AudioLock
// exists no fill is running and none starts. Without an open stream it
// holds nothing, and nothing needs it.
//
// While the back-end's closer thread closes SDL's device (see
// SDLPlatformWavDevice), the lock is not taken: SDL's lock goes with the
// device, and SDL calls no fill any more by then, so there is nothing to
// hold off. The back-end says so through setDeviceClosing().
//
// GUI thread only; never hold one across closing the stream (closing waits
// for the audio thread, which waits for the lock).
class AudioLock {
public:
    AudioLock();
    ~AudioLock();

    AudioLock(const AudioLock&) = delete;
    AudioLock& operator=(const AudioLock&) = delete;

    static void setDeviceClosing(bool closing);

private:
    bool held_;
};
