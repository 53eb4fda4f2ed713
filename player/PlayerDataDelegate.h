#pragma once

#include "audio/WavDataDelegate.h"

#include <cstddef>
#include <memory>

class PcmStore;

// Plays the legs of one recording: the first alone as mono, or the first on
// the left and the second on the right. Hands out the legs' one-second
// chunks in place, one chunk per call; after a seek into the middle of a
// second the first chunk handed out starts at the sample sought.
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
    // Moves every channel to the sample at `ms` (0 and above).
    void seekMilliseconds(int ms);

private:
    struct Channel {
        std::shared_ptr<const PcmStore> leg;
        size_t current = 0;
        bool atEnd = true;
        const char* readPos = nullptr;
        // Samples of the current chunk passed over by a seek.
        unsigned skip = 0;
    };

    void moveTo(Channel& ch, size_t chunk, unsigned skip = 0);

    Channel channel[2];
    int startOffset = 0;
    int channelCount = 0;
};
