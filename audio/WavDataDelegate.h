#pragma once

// The source of the PCM a PlatformWavDevice plays: signed 16-bit
// little-endian samples, one buffer per channel.
//
// nextChunk() runs on the audio thread, everything else on the GUI thread.
// The back-end reads the delegate until its stream is closed; the wave
// device that owns the delegate closes the stream before deleting it.
class WavDataDelegate {
public:
    virtual ~WavDataDelegate() = default;

    virtual int sampleRate() = 0;
    virtual int channels() = 0;
    // Hands out the next piece of channel `channel`: its start and its length
    // in bytes. The memory stays valid and unchanged while the stream plays.
    // False when the channel has nothing more.
    virtual bool nextChunk(const char** data, unsigned* bytes, int channel) = 0;
    // Where the delegate's data begins, in milliseconds.
    virtual int startOffsetMs() = 0;
};
