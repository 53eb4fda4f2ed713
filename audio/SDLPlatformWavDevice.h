#pragma once

#include "PlatformWavDevice.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

// Plays through SDL's one process-wide audio stream (the one SDL_OpenAudio
// opens): 16-bit little-endian PCM in 1024-frame buffers, in the rate and
// channel count (1 or 2) of the delegate. SDL converts to whatever the
// hardware takes, so fill() always sees the format it asked for.
//
// Threads: fill() runs on SDL's audio thread with SDL's audio lock held;
// every other operation runs on the GUI thread and takes the same lock
// (AudioLock) before it touches what fill() uses. The stream is closed, and
// with it the audio thread joined, before the destructor returns.
//
// Paused, the stream sleeps: SDL's device is closed, so nothing is written
// and the audio thread does not wake, while the position, the chunks being
// played and the delegate are kept; play() opens the device again in the
// same format and goes on where it stood. reset() only pauses SDL's device,
// since a seek restarts at once.
//
// Falling asleep costs the caller microseconds: SDL's close, which lets
// the audio thread finish and drain its buffers (a third of a second at
// 8000 Hz), runs on a closer thread of the back-end's own, and pause()
// pauses SDL's device (no fill() comes any more) and returns once SDL has
// marked it stopped, the closer's first step. Meanwhile AudioLock takes no lock (see there). A play() during
// the close returns at once and leaves the stream waking: the device opens
// again once the closer is through, at the first waking() call after that
// (the wave device calls it every 10 ms). close() and open() wait for the
// closer, as does the destructor.
//
// Only one stream can be open in a process. A back-end that failed to open
// leaves an open stream of another back-end alone: pausing, playing and
// closing act only on the stream this one opened.
class SDLPlatformWavDevice : public PlatformWavDevice {
public:
    SDLPlatformWavDevice();
    ~SDLPlatformWavDevice() override;

    bool open(WavDataDelegate* d) override;
    bool isOpen() override;
    void close() override;
    void reset() override;
    void pause() override;
    void play() override;
    void resumeIfFresh() override;
    bool waking() override;
    void setVolume(int percent) override;
    int elapsedMs() override;

    // Writes `len` bytes of output: the delegate's chunks, interleaved when
    // stereo, and silence where they run out, at the set volume. Audio
    // thread, lock held.
    void fill(unsigned char* buffer, int len);

private:
    bool openDevice();
    // Closes SDL's device but keeps the stream's state.
    void sleep();
    // Waits for a close that sleep() started.
    void finishSleeping();
    bool takeChunk(int c);
    void fillPcm(unsigned char* buffer, int len);
    void applyVolume(unsigned char* buffer, int len) const;

    WavDataDelegate* dataDelegate = nullptr;
    bool streamOpen = false;
    bool asleep = false;   // open, with SDL's device closed
    bool closing = false;  // a fill now writes silence and counts nothing
    int elapsed = 0;
    const char* pendingData[2] = {nullptr, nullptr};
    unsigned pendingBytes[2] = {0, 0};
    std::thread closer;                     // runs SDL_CloseAudio() for sleep()
    std::atomic<bool> sleepDone {true};     // the closer is through
    bool wakePending = false;               // play() came during the close
    std::mutex closerMutex;                 // closerStarted, for closerCalled
    std::condition_variable closerCalled;
    bool closerStarted = false;
    // Set on the GUI thread, read by fill(): a plain atomic, no lock needed.
    std::atomic<int> volumePercent {100};
};

// SDL's callback for the stream; `context` is the SDLPlatformWavDevice.
void audioCallback(void* context, unsigned char* stream, int len);
