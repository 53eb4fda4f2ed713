#pragma once

#include "audio/ListeningSettings.h"
#include "audio/PlaybackProcessor.h"
#include "audio/WavDataDelegate.h"

#include <memory>
#include <optional>
#include <vector>

class LegSource;
class PcmStore;

// Plays the legs of one recording: the first alone as mono, or the first on
// the left and the second on the right, through a PlaybackProcessor (speed,
// leg volumes, loop, skipped silence). Hands out the processed sound in
// pieces of 1024 frames, the size of the device's buffers, and reports the
// position in content time.
//
// Threads: nextChunk() runs on the audio thread under SDL's audio lock;
// every other call takes that lock on the GUI thread. The legs may grow
// meanwhile: they are read only through PcmStore's reader interface, and
// playback that catches up with them plays silence until they grow.
// Ownership: shares the legs, so they outlive it; the wave device that owns
// it closes the stream before deleting it.
class PlayerDataDelegate : public WavDataDelegate {
public:
    using Span = PlaybackProcessor::Span;
    static constexpr unsigned ChunkFrames = 1024;

    PlayerDataDelegate(std::shared_ptr<const PcmStore> left, std::shared_ptr<const PcmStore> right);
    ~PlayerDataDelegate() override;

    int sampleRate() override;
    int channels() override;
    bool nextChunk(const char** data, unsigned* bytes, int channel) override;
    int startOffsetMs() override;
    int positionMs(int elapsedMs) override;

    // Moves playback to the start of second n, to a millisecond (below 0
    // the start), or to a frame.
    void seekSeconds(int n);
    void seekMilliseconds(int ms);
    void seekFrame(uint64_t frame);
    void setSettings(const ListeningSettings& settings);
    void setLoop(std::optional<Span> loop);
    void setSkips(std::vector<Span> skips);
    // Skips taken since the last call, and the last of them.
    unsigned takeSkips(Span* last);

private:
    std::shared_ptr<LegSource> m_source;
    PlaybackProcessor m_processor;
    int m_channelCount = 0;
    int m_startOffset = 0;
    // Two pieces, so the one the device still reads is never overwritten.
    std::vector<short> m_out[2][2];
    int m_piece = 0;
};
