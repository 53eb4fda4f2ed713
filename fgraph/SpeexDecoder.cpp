#include "SpeexDecoder.h"

#include "Connection.h"

#include <speex/speex.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace fg {

namespace {
constexpr unsigned inputPoolSize = 512;
constexpr unsigned inputBufferSize = 200;

// Offsets in the stream header.
constexpr size_t headerSize = 80;
constexpr size_t frameSizeOffset = 56;
constexpr size_t framesPerPacketOffset = 64;
constexpr size_t extraHeadersOffset = 68;

// Limits past which a header is not believed. The smallest narrowband frame
// takes 5 bits, which bounds the frames one input sample can carry.
constexpr int32_t maxHeaderFrameSize = 2048;
constexpr int32_t maxFramesPerPacket = inputBufferSize * 8 / 5;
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

SpeexDecoderOutputPin::SpeexDecoderOutputPin(FilterNode* node, SpeexDecoderInputPin* input)
    : Pin("output", node, PinDirection::Output, PinState::WaitSampleIn)
    , type_ {"audio/linear", 1, 16, 8000}
    , input_(input)
{
}

void SpeexDecoderOutputPin::onProcess()
{
    if (!flushPending())
        return;
    if (finishing_)
        finish();
    else
        input_->resume();
}

bool SpeexDecoderOutputPin::writePcm(const int16_t* samples, unsigned byteCount)
{
    // Nobody reads this output: the PCM goes nowhere.
    if (!connection() || connection()->bufferSize() == 0 || peer()->state() == PinState::EndOfData)
        return true;
    pending_ = reinterpret_cast<const uint8_t*>(samples);
    pendingBytes_ = byteCount;
    return flushPending();
}

bool SpeexDecoderOutputPin::flushPending()
{
    while (pendingBytes_) {
        if (!current_) {
            current_ = takeSample();
            if (!current_) {
                std::fputs("Failed to grab sample!\n", stdout);
                return false;
            }
        }
        const unsigned n = std::min(pendingBytes_, current_->capacity - current_->length);
        std::memcpy(current_->data + current_->length, pending_, n);
        current_->length += n;
        pending_ += n;
        pendingBytes_ -= n;
        if (current_->length == current_->capacity)
            deliverCurrent(false);
    }
    pending_ = nullptr;
    return true;
}

void SpeexDecoderOutputPin::deliverCurrent(bool endOfStream)
{
    current_->frames = current_->length / 2;
    samplesWritten_ += current_->frames;
    current_->position = static_cast<uint64_t>(samplesWritten_);
    current_->endOfStream = endOfStream;
    deliverSample(current_);
    current_ = nullptr;
}

void SpeexDecoderOutputPin::finish()
{
    finishing_ = true;
    if (pendingBytes_)
        return;
    if (current_ && current_->length)
        deliverCurrent(true);
    setState(PinState::EndOfData);
}

SpeexDecoderInputPin::SpeexDecoderInputPin(FilterNode* node)
    : Pin("input", node, PinDirection::Input, PinState::WaitSampleIn)
    , type_ {"application/speex", 4, 0, 0}
    , decoderState_(speex_decoder_init(&speex_nb_mode))
{
    speex_bits_init(&bits_);
    speex_decoder_ctl(decoderState_, SPEEX_GET_FRAME_SIZE, &frameSize_);
}

SpeexDecoderInputPin::~SpeexDecoderInputPin()
{
    speex_decoder_destroy(decoderState_);
    speex_bits_destroy(&bits_);
}

bool SpeexDecoderInputPin::acceptConnection(Pin* source)
{
    new Connection(inputPoolSize, inputBufferSize, source, this);
    return true;
}

void SpeexDecoderInputPin::onProcess()
{
    if (!connection() || !connection()->hasFilled()) {
        takeSample();
        return;
    }
    while (state() != PinState::Failed && connection()->hasFilled()) {
        if (outputPin_ && outputPin_->hasPending())
            return; // the output pin calls resume() once its PCM is out
        Sample* s = takeSample();
        if (!s)
            continue;
        const bool header = phase_ == Phase::Header;
        handle(s);
        releaseSample(s);
        // The header alone in this service: whoever takes the announced
        // output gets its first PCM in the next one.
        if (header)
            return;
    }
}

void SpeexDecoderInputPin::onEndOfData()
{
    if (outputPin_)
        outputPin_->finish();
}

void SpeexDecoderInputPin::resume()
{
    if (connection() && connection()->hasFilled())
        setReady(true);
}

void SpeexDecoderInputPin::handle(const Sample* s)
{
    switch (phase_) {
    case Phase::Header:
        readHeader(s);
        break;
    case Phase::Comment:
        if (isSpeexCommentPacket(s->data, s->length)) {
            phase_ = extraHeaders_ ? Phase::ExtraHeaders : Phase::Audio;
            break;
        }
        // A writer without a comment packet: this is audio already.
        phase_ = Phase::Audio;
        decode(s);
        break;
    case Phase::ExtraHeaders:
        if (--extraHeaders_ == 0)
            phase_ = Phase::Audio;
        break;
    case Phase::Audio:
        decode(s);
        break;
    case Phase::Undecodable:
        break;
    }
}

void SpeexDecoderInputPin::readHeader(const Sample* s)
{
    phase_ = Phase::Undecodable;
    if (s->length < headerSize || std::memcmp(s->data, "Speex   ", 8) != 0)
        return;
    const int32_t headerFrameSize = readLE32(s->data + frameSizeOffset);
    int32_t framesPerPacket = readLE32(s->data + framesPerPacketOffset);
    const int32_t extraHeaders = readLE32(s->data + extraHeadersOffset);
    // Some writers leave the frame count at 0, meaning one.
    if (framesPerPacket == 0)
        framesPerPacket = 1;
    if (headerFrameSize < 1 || headerFrameSize > maxHeaderFrameSize || framesPerPacket < 1
        || framesPerPacket > maxFramesPerPacket || extraHeaders < 0 || extraHeaders > maxExtraHeaders || frameSize_ < 1)
        return;

    // The decoder writes its own frame size whatever the header says; the
    // header's value is only checked for sanity.
    framesPerPacket_ = framesPerPacket;
    extraHeaders_ = extraHeaders;
    pcm_.assign(static_cast<size_t>(framesPerPacket_) * static_cast<size_t>(frameSize_), 0);
    phase_ = Phase::Comment;
    outputPin_ = new SpeexDecoderOutputPin(node(), this);
    node()->announcePin(outputPin_);
}

void SpeexDecoderInputPin::decode(const Sample* s)
{
    speex_bits_read_from(&bits_, reinterpret_cast<const char*>(s->data), static_cast<int>(s->length));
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
            break;
        }
    }
    if (frames)
        outputPin_->writePcm(pcm_.data(), static_cast<unsigned>(frames * static_cast<size_t>(frameSize_) * 2));
}

SpeexDecoder::SpeexDecoder(const std::string& name)
    : FilterNode(name, NodeType::Filter)
    , input_(new SpeexDecoderInputPin(this))
{
    addPin(input_);
}

} // namespace fg
