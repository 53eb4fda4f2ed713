#pragma once

class WavDataDelegate;

// An audio output stream fed from a WavDataDelegate. The wave device owns
// one and calls it on the GUI thread; the implementation pulls the PCM from
// the delegate on its own audio thread.
class PlatformWavDevice {
public:
    virtual ~PlatformWavDevice() = default;

    // Opens a stream in the delegate's format and starts it; false when the
    // stream cannot be opened.
    virtual bool open(WavDataDelegate* d) = 0;
    virtual bool isOpen() = 0;
    virtual void close() = 0;
    // Zeroes the elapsed time and drops the chunks being played, then pauses.
    virtual void reset() = 0;
    // Stops asking the delegate and the device for anything, where it
    // stands: the SDL back-end closes the device until play(), without
    // waiting for the close.
    virtual void pause() = 0;
    virtual void play() = 0;
    // Unpauses only if no audio has been requested since open or reset.
    virtual void resumeIfFresh() = 0;
    // True while a play() waits for the device to finish closing; goes on
    // with the wake when it can. The owner calls it until it turns false.
    virtual bool waking() { return false; }
    // Linear gain in percent (0 silences, 100 leaves the samples as they are).
    virtual void setVolume(int percent) = 0;
    // Milliseconds of audio requested since open or reset.
    virtual int elapsedMs() = 0;
};
