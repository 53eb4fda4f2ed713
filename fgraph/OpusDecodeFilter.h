#pragma once

#include "FilterNode.h"
#include "LinearOutputPin.h"
#include "MediaType.h"
#include "PacketDecoderPin.h"
#include "Pin.h"

#include <cstdint>
#include <string>
#include <vector>

struct OpusDecoder;

namespace fg {

// Reads an Ogg Opus stream's identification header ("OpusHead"), skips the
// comment header ("OpusTags") and decodes every audio packet with libopus
// straight at 8000 Hz, mono (a stereo stream is mixed down by libopus).
// The output pin "output" (a LinearOutputPin) is created and announced once
// the identification header has been read.
//
// Granule positions count 48 kHz samples and include the encoder's
// pre-skip; they are brought to 8 kHz with the pre-skip taken off, so that
// the time line drops the encoder's lead-in and places every packet where
// its granule says. A packet that does not decode becomes silence of the
// length its table of contents gives (packet loss concealment is not used:
// a recording should not invent speech). A packet larger than one input
// sample comes in pieces and is put together here. A header that cannot be
// used (channel mapping families other than 0, absurd values) leaves the
// stream undecoded, with a stream warning.
//
// Owned by its node; graph thread only.
class OpusDecodeInputPin : public PacketDecoderPin {
public:
    static constexpr uint32_t granuleRate = 48000;
    static constexpr uint32_t decodeRate = 8000;

    explicit OpusDecodeInputPin(FilterNode* node);
    ~OpusDecodeInputPin() override;

    const MediaType& mediaType() const override { return type_; }
    // 256 samples of 1500 bytes; larger packets come in pieces.
    bool acceptConnection(Pin* source) override;
    void onEndOfData() override;

    LinearOutputPin* outputPin() const { return outputPin_; }
    int channels() const { return channels_; }
    // In 48 kHz samples, as the header gives it.
    unsigned preSkip() const { return preSkip_; }
    bool undecodable() const { return phase_ == Phase::Undecodable; }

private:
    enum class Phase { Header, Comment, Audio, Undecodable };

    void handlePacket(const uint8_t* data, size_t size, int64_t granule, bool afterGap, bool last) override;
    bool awaitingHeader() const override { return phase_ == Phase::Header; }
    void readHeader(const uint8_t* data, size_t size);
    void decode(const uint8_t* data, size_t size, int64_t granule, bool afterGap, bool last);
    void refuse(const std::string& why);
    Pin* stream() { return peer() ? peer() : this; }

    MediaType type_;
    ::OpusDecoder* decoder_ = nullptr;
    // Room for the longest packet Opus allows (120 ms).
    std::vector<int16_t> pcm_;
    int channels_ = 0;
    unsigned preSkip_ = 0;
    Phase phase_ = Phase::Header;
    bool damaged_ = false;
};

// "application/opushead" packets in (the Ogg splitter names the stream by
// its first packet's magic), "audio/linear" 16-bit PCM at 8000 Hz out.
class OpusDecodeFilter : public FilterNode {
public:
    explicit OpusDecodeFilter(const std::string& name);

    OpusDecodeInputPin* input() const { return input_; }
    LinearOutputPin* output() const { return input_->outputPin(); }

private:
    OpusDecodeInputPin* input_;
};

} // namespace fg
