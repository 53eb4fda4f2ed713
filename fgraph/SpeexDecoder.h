#pragma once

#include "FilterNode.h"
#include "LinearOutputPin.h"
#include "MediaType.h"
#include "PacketDecoderPin.h"
#include "Pin.h"

#include <speex/speex_bits.h>

#include <cstdint>
#include <string>
#include <vector>

namespace fg {

// Reads the stream header, skips the comment packet and the announced
// extra headers, and decodes every frame of each audio packet with the
// header's mode (narrowband, wideband or ultra-wideband) at the header's
// rate. The output pin "output" (a LinearOutputPin: 8000 Hz, placed by the
// packets' granule positions) is created and announced once the header has
// been read. A packet larger than one input sample comes in pieces and is
// put together here. A header that is too short or carries absurd values
// leaves the stream undecoded, with a stream warning: its packets are taken
// and dropped.
//
// Owned by its node; graph thread only.
class SpeexDecoderInputPin : public PacketDecoderPin {
public:
    explicit SpeexDecoderInputPin(FilterNode* node);
    ~SpeexDecoderInputPin() override;

    const MediaType& mediaType() const override { return type_; }
    // 512 samples of 200 bytes: a block of the reader's worth of small
    // packets fits; larger packets come in pieces.
    bool acceptConnection(Pin* source) override;
    void onEndOfData() override;

    LinearOutputPin* outputPin() const { return outputPin_; }
    // Samples per frame as the decoder writes them.
    int frameSize() const { return frameSize_; }
    int framesPerPacket() const { return framesPerPacket_; }
    // 0 narrowband, 1 wideband, 2 ultra-wideband.
    int mode() const { return mode_; }
    uint32_t rate() const { return rate_; }
    bool undecodable() const { return phase_ == Phase::Undecodable; }

private:
    enum class Phase { Header, Comment, ExtraHeaders, Audio, Undecodable };

    void handlePacket(const uint8_t* data, size_t size, int64_t end, bool afterGap, bool last) override;
    bool awaitingHeader() const override { return phase_ == Phase::Header; }
    void readHeader(const uint8_t* data, size_t size);
    void decode(const uint8_t* data, size_t size, int64_t end, bool afterGap, bool last);
    void refuse(const std::string& why);

    MediaType type_;
    void* decoderState_ = nullptr;
    SpeexBits bits_;
    // Room for every frame of one packet.
    std::vector<int16_t> pcm_;
    int frameSize_ = 0;
    int framesPerPacket_ = 1;
    int extraHeaders_ = 0;
    // Samples by which the decoder's output lags the encoder's input.
    int decoderDelay_ = 0;
    int mode_ = 0;
    uint32_t rate_ = 8000;
    Phase phase_ = Phase::Header;
    bool damaged_ = false;
    bool decodedAny_ = false;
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
    LinearOutputPin* output() const { return input_->outputPin(); }

private:
    SpeexDecoderInputPin* input_;
};

} // namespace fg
