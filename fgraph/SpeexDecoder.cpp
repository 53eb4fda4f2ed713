#include "SpeexDecoder.h"

#include "Connection.h"
#include "RateConverter.h"
#include "StreamWarnings.h"

#include <speex/speex.h>

#include <algorithm>
#include <cstring>

namespace fg {

namespace {
constexpr unsigned inputPoolSize = 512;
constexpr unsigned inputBufferSize = 200;

// Offsets in the stream header.
constexpr size_t headerSize = 80;
constexpr size_t rateOffset = 36;
constexpr size_t modeOffset = 40;
constexpr size_t frameSizeOffset = 56;
constexpr size_t framesPerPacketOffset = 64;
constexpr size_t extraHeadersOffset = 68;

// Limits past which a header is not believed.
constexpr int32_t maxHeaderFrameSize = 2048;
constexpr int32_t maxFramesPerPacket = 256;
constexpr int32_t maxExtraHeaders = 16;

int32_t readLE32(const uint8_t* p)
{
    return static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}
} // namespace

bool isSpeexCommentPacket(const uint8_t* data, size_t size)
{
    size_t p = 0;
    auto field = [&](size_t& value) {
        if (size - p < 4)
            return false;
        value = static_cast<uint32_t>(readLE32(data + p));
        p += 4;
        return true;
    };
    size_t vendor = 0;
    if (!field(vendor) || vendor > size - p)
        return false;
    p += vendor;
    size_t count = 0;
    if (!field(count))
        return false;
    for (size_t i = 0; i < count; ++i) {
        size_t length = 0;
        if (!field(length) || length > size - p)
            return false;
        p += length;
    }
    return p == size;
}

SpeexDecoderInputPin::SpeexDecoderInputPin(FilterNode* node)
    : PacketDecoderPin("input", node, PinDirection::Input, PinState::WaitSampleIn)
    , type_ {"application/speex", 4, 0, 0}
{
    speex_bits_init(&bits_);
}

SpeexDecoderInputPin::~SpeexDecoderInputPin()
{
    if (decoderState_)
        speex_decoder_destroy(decoderState_);
    speex_bits_destroy(&bits_);
}

bool SpeexDecoderInputPin::acceptConnection(Pin* source)
{
    new Connection(inputPoolSize, inputBufferSize, source, this);
    return true;
}

void SpeexDecoderInputPin::onEndOfData()
{
    if (!outputPin_)
        return;
    if (decodedAny_ && decoderDelay_ > 0) {
        // The input's last samples never left the decoder: silence in their
        // place keeps the leg as long as the stream says.
        const std::vector<int16_t> tail(static_cast<size_t>(decoderDelay_), 0);
        outputPin_->writePacket(tail.data(), tail.size(), -1, false, false);
    }
    outputPin_->finish();
}

void SpeexDecoderInputPin::handlePacket(const uint8_t* data, size_t size, int64_t end, bool afterGap, bool last)
{
    switch (phase_) {
    case Phase::Header:
        readHeader(data, size);
        break;
    case Phase::Comment:
        if (isSpeexCommentPacket(data, size)) {
            phase_ = extraHeaders_ ? Phase::ExtraHeaders : Phase::Audio;
            break;
        }
        // A writer without a comment packet: this is audio already.
        phase_ = Phase::Audio;
        decode(data, size, end, afterGap, last);
        break;
    case Phase::ExtraHeaders:
        if (--extraHeaders_ == 0)
            phase_ = Phase::Audio;
        break;
    case Phase::Audio:
        decode(data, size, end, afterGap, last);
        break;
    case Phase::Undecodable:
        break;
    }
}

void SpeexDecoderInputPin::refuse(const std::string& why)
{
    phase_ = Phase::Undecodable;
    node()->warn(peer() ? peer() : this, warning::undecodable(why));
}

void SpeexDecoderInputPin::readHeader(const uint8_t* data, size_t size)
{
    if (size < headerSize || std::memcmp(data, "Speex   ", 8) != 0)
        return refuse("its Speex header is missing or cut short");
    const int32_t rate = readLE32(data + rateOffset);
    const int32_t mode = readLE32(data + modeOffset);
    const int32_t headerFrameSize = readLE32(data + frameSizeOffset);
    int32_t framesPerPacket = readLE32(data + framesPerPacketOffset);
    const int32_t extraHeaders = readLE32(data + extraHeadersOffset);
    // Some writers leave the frame count at 0, meaning one.
    if (framesPerPacket == 0)
        framesPerPacket = 1;
    if (mode < 0 || mode >= SPEEX_NB_MODES || rate < 1 || !RateConverter::validRate(static_cast<uint32_t>(rate))
        || headerFrameSize < 1 || headerFrameSize > maxHeaderFrameSize || framesPerPacket < 1
        || framesPerPacket > maxFramesPerPacket || extraHeaders < 0 || extraHeaders > maxExtraHeaders)
        return refuse("its Speex header holds values out of range");
    decoderState_ = speex_decoder_init(speex_lib_get_mode(mode));
    if (decoderState_)
        speex_decoder_ctl(decoderState_, SPEEX_GET_FRAME_SIZE, &frameSize_);
    if (!decoderState_ || frameSize_ < 1 || frameSize_ > maxHeaderFrameSize)
        return refuse("no Speex decoder for its mode");
    spx_int32_t delay = 0;
    speex_decoder_ctl(decoderState_, SPEEX_GET_LOOKAHEAD, &delay);
    decoderDelay_ = std::clamp<spx_int32_t>(delay, 0, frameSize_);

    // The decoder writes its own frame size whatever the header says; the
    // header's value is only checked for sanity.
    mode_ = mode;
    rate_ = static_cast<uint32_t>(rate);
    framesPerPacket_ = framesPerPacket;
    extraHeaders_ = extraHeaders;
    pcm_.assign(static_cast<size_t>(framesPerPacket_) * static_cast<size_t>(frameSize_), 0);
    phase_ = Phase::Comment;
    outputPin_ = new LinearOutputPin("output", node(), this);
    outputPin_->setRate(rate_);
    node()->announcePin(outputPin_);
}

void SpeexDecoderInputPin::decode(const uint8_t* data, size_t size, int64_t end, bool afterGap, bool last)
{
    speex_bits_read_from(&bits_, reinterpret_cast<const char*>(data), static_cast<int>(size));
    size_t frames = 0;
    for (int f = 0; f < framesPerPacket_; ++f) {
        int16_t* out = pcm_.data() + frames * static_cast<size_t>(frameSize_);
        const int r = speex_decode_int(decoderState_, &bits_, out);
        if (r == -1)
            break; // no further frame in this packet
        ++frames;
        if (r != 0) {
            // A corrupt frame leaves the output untouched. Silence keeps the
            // time line; the rest of the packet cannot be trusted.
            std::fill(out, out + frameSize_, int16_t(0));
            if (!damaged_)
                node()->warn(peer() ? peer() : this, warning::dataLost);
            damaged_ = true;
            break;
        }
    }
    // Granules count the encoder's input; the decoder's output lags it by
    // its own delay, which is taken off the front (as speexdec does). The
    // input's last few samples are still inside the decoder at the end, and
    // are made up for in silence then.
    const int64_t shifted = end >= 0 ? end - decoderDelay_ : end;
    decodedAny_ = decodedAny_ || frames;
    outputPin_->writePacket(pcm_.data(), frames * static_cast<size_t>(frameSize_), shifted, afterGap, last);
}

SpeexDecoder::SpeexDecoder(const std::string& name)
    : FilterNode(name, NodeType::Filter)
    , input_(new SpeexDecoderInputPin(this))
{
    addPin(input_);
}

} // namespace fg
