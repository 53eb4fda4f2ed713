#pragma once

#include "FilterNode.h"
#include "LinearOutputPin.h"
#include "MediaType.h"
#include "PacketDecoderPin.h"
#include "Pin.h"
#include "SpeexDecodeWorker.h"
#include "SpeexPacketDecoder.h"

#include <cstdint>
#include <memory>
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
// With decode threads, the audio packets are decoded by a SpeexDecodeWorker
// of the stream's own and handed on here in their order, each with its
// time stamp, so the samples and the warnings are the same. The worker
// keeps what it has decoded until the pin runs again (at the latest when
// the input ends): the output lags behind the input by a few batches,
// which suits decoding a whole recording but not one that is listened to
// while it arrives.
//
// Owned by its node; graph thread only (the worker never touches the pin).
class SpeexDecoderInputPin : public PacketDecoderPin {
public:
    // `decodeThreads` 0 decodes on the graph thread; any other count on one
    // worker (a stream decodes in order, on one thread at a time).
    explicit SpeexDecoderInputPin(FilterNode* node, unsigned decodeThreads = 0);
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
    // Whether the audio is being decoded by a worker.
    bool decodingOnWorker() const { return worker_ != nullptr; }

private:
    enum class Phase { Header, Comment, ExtraHeaders, Audio, Undecodable };

    void handlePacket(const uint8_t* data, size_t size, int64_t end, bool afterGap, bool last) override;
    bool awaitingHeader() const override { return phase_ == Phase::Header; }
    bool deliverDecoded(bool wait) override;
    bool canTakePacket() const override { return !worker_ || worker_->canAdd(); }
    void readHeader(const uint8_t* data, size_t size);
    void decode(const uint8_t* data, size_t size, int64_t end, bool afterGap, bool last);
    // One packet's PCM on to the output.
    void hand(const int16_t* pcm, size_t samples, bool damaged, int64_t end, bool afterGap, bool last);
    void refuse(const std::string& why);

    MediaType type_;
    std::unique_ptr<SpeexPacketDecoder> decoder_;
    // Uses decoder_ while it exists; declared after it, so it ends first.
    std::unique_ptr<SpeexDecodeWorker> worker_;
    unsigned decodeThreads_;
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

// "application/speex" packets in, 16-bit PCM at 8000 Hz out. `decodeThreads`
// above 0 decodes the audio on a worker thread (SpeexDecodeWorker).
class SpeexDecoder : public FilterNode {
public:
    explicit SpeexDecoder(const std::string& name, unsigned decodeThreads = 0);

    SpeexDecoderInputPin* input() const { return input_; }
    LinearOutputPin* output() const { return input_->outputPin(); }

private:
    SpeexDecoderInputPin* input_;
};

} // namespace fg
