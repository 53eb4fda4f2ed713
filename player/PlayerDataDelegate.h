#pragma once

#include "audio/WavDataDelegate.h"

#include <cstddef>
#include <memory>

class PcmStore;

// Plays the legs of one recording: the first alone as mono, or the first on
// the left and the second on the right. Hands out the legs' one-second
// chunks in place, one whole chunk per call, so a seek lands on whole
// seconds.
//
// Threads: nextChunk() runs on the audio thread under SDL's audio lock;
// seekSeconds() takes that lock on the GUI thread. The legs may grow
// meanwhile: they are read only through PcmStore's reader interface. A
// channel that has handed out its last chunk stays at the end, even when
// the leg grows, until the next seek.
// Ownership: shares the legs, so they outlive it; the wave device that owns
// it closes the stream before deleting it.
class PlayerDataDelegate : public WavDataDelegate {
public:
    PlayerDataDelegate(std::shared_ptr<const PcmStore> left, std::shared_ptr<const PcmStore> right);

    int sampleRate() override;
    int channels() override;
    bool nextChunk(const char** data, unsigned* bytes, int channel) override;
    int startOffsetMs() override;

    // Moves every channel to the start of second n.
    void seekSeconds(int n);

private:
    struct Channel {
        std::shared_ptr<const PcmStore> leg;
        size_t current = 0;
        bool atEnd = true;
        const char* readPos = nullptr;
    };

    void moveTo(Channel& ch, size_t chunk);

    Channel channel[2];
    int startOffset = 0;
    int channelCount = 0;
};
