#pragma once

#include <speex/speex_bits.h>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace fg {

// One Speex stream's libspeex decoder and bit reader: decodes the frames of
// one audio packet after another, each packet carrying on from the state the
// one before left.
//
// Owned by whoever decodes the stream, and used by one thread at a time.
class SpeexPacketDecoder {
public:
    // Null when libspeex has no decoder for `mode` (0 narrowband, 1
    // wideband, 2 ultra-wideband) or its frame size is past `maxFrameSize`.
    static std::unique_ptr<SpeexPacketDecoder> create(int mode, int framesPerPacket, int maxFrameSize);
    ~SpeexPacketDecoder();

    SpeexPacketDecoder(const SpeexPacketDecoder&) = delete;
    SpeexPacketDecoder& operator=(const SpeexPacketDecoder&) = delete;

    // Samples per frame as the decoder writes them.
    int frameSize() const { return frameSize_; }
    int framesPerPacket() const { return framesPerPacket_; }
    // Samples by which the output lags the encoder's input, at most a frame.
    int delay() const { return delay_; }
    // Room one packet needs in decode()'s `out`.
    size_t packetSamples() const { return size_t(framesPerPacket_) * size_t(frameSize_); }

    struct Decoded {
        size_t samples = 0;
        // A frame was corrupt: it is silence, and the rest of the packet
        // is not decoded.
        bool damaged = false;
    };
    // Every frame of the packet, up to the header's count, into `out`.
    Decoded decode(const uint8_t* data, size_t size, int16_t* out);

private:
    SpeexPacketDecoder(void* state, int framesPerPacket);

    void* state_;
    SpeexBits bits_;
    int frameSize_ = 0;
    int framesPerPacket_;
    int delay_ = 0;
};

} // namespace fg
