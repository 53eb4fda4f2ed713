#pragma once

#include "audio/WavDataDelegate.h"

#include <cstddef>
#include <functional>

class LinearPlot;

// Plays the waveform plots of one item: "call" alone as mono, or "call" on
// the left and "call2" on the right. Hands out the plots' one-second chunks
// in place, one whole chunk per call, so a seek lands on whole seconds.
//
// Threads: nextChunk() runs on the audio thread under SDL's audio lock;
// seekSeconds() takes that lock on the GUI thread. The plots may grow
// meanwhile: they are read only through LinearPlot's reader interface. A
// channel that has handed out its last chunk stays at the end, even when
// the plot grows, until the next seek.
// Ownership: the plots and the player outlive the delegate; the stream that
// reads it is closed before it is deleted.
class PlayerDataDelegate : public WavDataDelegate {
public:
    // Receives notifyPosition(); the player passes its cursor update.
    using PositionCallback = std::function<void(int ms)>;

    PlayerDataDelegate(PositionCallback player, LinearPlot* plotCall, LinearPlot* plotCall2);

    int sampleRate() override;
    int bitsPerSample() override;
    int reservedQuery() override;
    int channels() override;
    bool nextChunk(const char** data, unsigned* bytes, int channel) override;
    void notifyPosition(int ms) override;
    int startOffsetMs() override;

    // Moves every channel to the start of second n.
    void seekSeconds(int n);

private:
    struct Channel {
        LinearPlot* plot = nullptr;
        size_t current = 0;
        bool atEnd = true;
        const char* readPos = nullptr;
    };

    void moveTo(Channel& ch, size_t chunk);

    Channel channel[2];
    PositionCallback player;
    int startOffset = 0;
    int channelCount = 0;
};
