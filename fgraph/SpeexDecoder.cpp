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

SpeexDecoderInputPin::SpeexDecoderInputPin(FilterNode* node, unsigned decodeThreads)
    : PacketDecoderPin("input", node, PinDirection::Input, PinState::WaitSampleIn)
    , type_ {"application/speex", 4, 0, 0}
    , decodeThreads_(decodeThreads)
{
}

SpeexDecoderInputPin::~SpeexDecoderInputPin() = default;

bool SpeexDecoderInputPin::acceptConnection(Pin* source)
{
    new Connection(inputPoolSize, inputBufferSize, source, this);
    return true;
}

void SpeexDecoderInputPin::onEndOfData()
{
    if (!outputPin_)
        return;
    // What the worker holds, all of it: the consumer takes what does not
    // fit once it runs again.
    while (deliverDecoded(true))
        ;
    worker_.reset();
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
    decoder_ = SpeexPacketDecoder::create(mode, framesPerPacket, maxHeaderFrameSize);
    if (!decoder_)
        return refuse("no Speex decoder for its mode");
    // The decoder writes its own frame size whatever the header says; the
    // header's value is only checked for sanity.
    frameSize_ = decoder_->frameSize();
    decoderDelay_ = decoder_->delay();
    mode_ = mode;
    rate_ = static_cast<uint32_t>(rate);
    framesPerPacket_ = framesPerPacket;
    extraHeaders_ = extraHeaders;
    // Should the thread not start, the packets are decoded here after all.
    if (decodeThreads_ > 0)
        worker_ = SpeexDecodeWorker::create(decoder_.get());
    if (!worker_)
        pcm_.assign(decoder_->packetSamples(), 0);
    phase_ = Phase::Comment;
    outputPin_ = new LinearOutputPin("output", node(), this);
    outputPin_->setRate(rate_);
    node()->announcePin(outputPin_);
}

void SpeexDecoderInputPin::decode(const uint8_t* data, size_t size, int64_t end, bool afterGap, bool last)
{
    if (worker_) {
        worker_->add(data, size, end, afterGap, last);
        return;
    }
    const SpeexPacketDecoder::Decoded d = decoder_->decode(data, size, pcm_.data());
    hand(pcm_.data(), d.samples, d.damaged, end, afterGap, last);
}

bool SpeexDecoderInputPin::deliverDecoded(bool wait)
{
    if (!worker_)
        return false;
    const SpeexDecodeWorker::Batch* batch = wait ? worker_->wait() : worker_->ready();
    if (!batch)
        return false;
    for (const SpeexDecodeWorker::Packet& p : batch->packets)
        hand(batch->pcm.data() + p.pcmBegin, p.pcmEnd - p.pcmBegin, p.damaged, p.end, p.afterGap, p.last);
    worker_->release();
    return true;
}

void SpeexDecoderInputPin::hand(const int16_t* pcm, size_t samples, bool damaged, int64_t end, bool afterGap, bool last)
{
    if (damaged && !damaged_)
        node()->warn(peer() ? peer() : this, warning::dataLost);
    damaged_ = damaged_ || damaged;
    // Granules count the encoder's input; the decoder's output lags it by
    // its own delay, which is taken off the front (as speexdec does). The
    // input's last few samples are still inside the decoder at the end, and
    // are made up for in silence then.
    const int64_t shifted = end >= 0 ? end - decoderDelay_ : end;
    decodedAny_ = decodedAny_ || samples;
    outputPin_->writePacket(pcm, samples, shifted, afterGap, last);
}

SpeexDecoder::SpeexDecoder(const std::string& name, unsigned decodeThreads)
    : FilterNode(name, NodeType::Filter)
    , input_(new SpeexDecoderInputPin(this, decodeThreads))
{
    addPin(input_);
}

} // namespace fg
