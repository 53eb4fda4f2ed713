#pragma once

#include "PlatformWavDevice.h"

#include <atomic>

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
    void setVolume(int percent) override;
    int elapsedMs() override;

    // Writes `len` bytes of output: the delegate's chunks, interleaved when
    // stereo, and silence where they run out, at the set volume. Audio
    // thread, lock held.
    void fill(unsigned char* buffer, int len);

private:
    bool takeChunk(int c);
    void fillPcm(unsigned char* buffer, int len);
    void applyVolume(unsigned char* buffer, int len) const;

    WavDataDelegate* dataDelegate = nullptr;
    bool streamOpen = false;
    int elapsed = 0;
    const char* pendingData[2] = {nullptr, nullptr};
    unsigned pendingBytes[2] = {0, 0};
    // Set on the GUI thread, read by fill(): a plain atomic, no lock needed.
    std::atomic<int> volumePercent {100};
};

// SDL's callback for the stream; `context` is the SDLPlatformWavDevice.
void audioCallback(void* context, unsigned char* stream, int len);
