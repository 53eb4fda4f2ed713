#pragma once

#include "FilterNode.h"
#include "MediaType.h"
#include "Pin.h"

#include <speex/speex_bits.h>

#include <cstdint>
#include <string>
#include <vector>

namespace fg {

class SpeexDecoderInputPin;

// "audio/linear" PCM of the decoded stream, gathered into the consumer's
// large samples. `position` of a delivered sample is the count of PCM
// samples written up to its end.
//
// When the consumer has no free sample the PCM that did not fit stays
// where the decoder put it and decoding stops; it goes out, and decoding
// goes on, when the consumer gives a sample back. Graph thread only; owned
// by the decoder node, created when the stream header has been read.
class SpeexDecoderOutputPin : public Pin {
public:
    SpeexDecoderOutputPin(FilterNode* node, SpeexDecoderInputPin* input);

    const MediaType& mediaType() const override { return type_; }
    void onProcess() override;

    // Appends PCM bytes. False when the consumer ran out of free samples:
    // the bytes not taken stay pending, read from `samples` later, so the
    // caller leaves them untouched while hasPending().
    bool writePcm(const int16_t* samples, unsigned byteCount);
    bool hasPending() const { return pendingBytes_ != 0; }
    // Delivers the partly filled sample with endOfStream and ends the pin,
    // once nothing is pending any more.
    void finish();

    int64_t samplesWritten() const { return samplesWritten_; }

private:
    bool flushPending();
    void deliverCurrent(bool endOfStream);

    int64_t samplesWritten_ = 0;
    Sample* current_ = nullptr;
    MediaType type_;
    SpeexDecoderInputPin* input_;
    const uint8_t* pending_ = nullptr;
    unsigned pendingBytes_ = 0;
    bool finishing_ = false;
};

// Reads the stream header, skips the comment packet and the announced
// extra headers, and decodes every frame of each audio packet with the
// narrowband decoder. A header that is too short or carries absurd values
// leaves the stream undecoded: its packets are taken and dropped.
class SpeexDecoderInputPin : public Pin {
public:
    explicit SpeexDecoderInputPin(FilterNode* node);
    ~SpeexDecoderInputPin() override;

    const MediaType& mediaType() const override { return type_; }
    bool acceptConnection(Pin* source) override;
    void onProcess() override;
    void onEndOfData() override;

    // The output has room again.
    void resume();

    SpeexDecoderOutputPin* outputPin() const { return outputPin_; }
    // Samples per frame as the decoder writes them.
    int frameSize() const { return frameSize_; }
    int framesPerPacket() const { return framesPerPacket_; }
    bool undecodable() const { return phase_ == Phase::Undecodable; }

private:
    enum class Phase { Header, Comment, ExtraHeaders, Audio, Undecodable };

    void handle(const Sample* s);
    void readHeader(const Sample* s);
    void decode(const Sample* s);

    MediaType type_;
    void* decoderState_;
    SpeexBits bits_;
    // Room for every frame of one packet.
    std::vector<int16_t> pcm_;
    int frameSize_ = 0;
    int framesPerPacket_ = 1;
    int extraHeaders_ = 0;
    SpeexDecoderOutputPin* outputPin_ = nullptr;
    Phase phase_ = Phase::Header;
};

// True when the packet is laid out as a vendor-length-prefixed comment
// block: vendor string, count, and that many length-prefixed comments,
// filling the packet exactly.
bool isSpeexCommentPacket(const uint8_t* data, size_t size);

// "application/speex" packets in, 16-bit PCM at 8000 Hz out.
class SpeexDecoder : public FilterNode {
public:
    explicit SpeexDecoder(const std::string& name);

    SpeexDecoderInputPin* input() const { return input_; }
    SpeexDecoderOutputPin* output() const { return input_->outputPin(); }

private:
    SpeexDecoderInputPin* input_;
};

} // namespace fg
