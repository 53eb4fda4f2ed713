/*
 * Wraps a libspeex decoder state and bit reader, turning packets into 16-bit samples. The factory
 * checks the mode and frame size before handing the object out; decoding then carries the state
 * over from packet to packet, so packets must arrive in stream order.
 */
#include "SpeexPacketDecoder.h"

#include <speex/speex.h>

#include <algorithm>

namespace fg {

std::unique_ptr<SpeexPacketDecoder> SpeexPacketDecoder::create(int mode, int framesPerPacket, int maxFrameSize)
{
    if (mode < 0 || mode >= SPEEX_NB_MODES || framesPerPacket < 1)
        return nullptr;
    void* state = speex_decoder_init(speex_lib_get_mode(mode));
    if (!state)
        return nullptr;
    std::unique_ptr<SpeexPacketDecoder> decoder(new SpeexPacketDecoder(state, framesPerPacket));
    // The frame size is known only once the constructor has asked libspeex; on refusal the
    // destructor frees the state.
    if (decoder->frameSize_ < 1 || decoder->frameSize_ > maxFrameSize)
        return nullptr;
    return decoder;
}

SpeexPacketDecoder::SpeexPacketDecoder(void* state, int framesPerPacket)
    : state_(state)
    , framesPerPacket_(framesPerPacket)
{
    speex_bits_init(&bits_);
    speex_decoder_ctl(state_, SPEEX_GET_FRAME_SIZE, &frameSize_);
    spx_int32_t delay = 0;
    speex_decoder_ctl(state_, SPEEX_GET_LOOKAHEAD, &delay);
    // The inner max keeps the upper bound from falling below 0, which std::clamp requires.
    delay_ = std::clamp<spx_int32_t>(delay, 0, std::max(frameSize_, 0));
}

SpeexPacketDecoder::~SpeexPacketDecoder()
{
    speex_decoder_destroy(state_);
    speex_bits_destroy(&bits_);
}

SpeexPacketDecoder::Decoded SpeexPacketDecoder::decode(const uint8_t* data, size_t size, int16_t* out)
{
    speex_bits_read_from(&bits_, reinterpret_cast<const char*>(data), static_cast<int>(size));
    Decoded d;
    for (int f = 0; f < framesPerPacket_; ++f) {
        int16_t* frame = out + d.samples;
        const int r = speex_decode_int(state_, &bits_, frame);
        if (r == -1)
            break; // no further frame in this packet
        // Counted before the error check, so a corrupt frame still takes up its time: with
        // 160-sample frames, a corrupt second frame gives 320 samples, the last 160 silent.
        d.samples += size_t(frameSize_);
        if (r != 0) {
            // A corrupt frame leaves the output untouched. Silence keeps the
            // time line; the rest of the packet cannot be trusted.
            std::fill(frame, frame + frameSize_, int16_t(0));
            d.damaged = true;
            break;
        }
    }
    return d;
}

} // namespace fg
