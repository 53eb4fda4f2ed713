#pragma once

#include "FilterNode.h"
#include "MediaType.h"
#include "Pin.h"

#include <FLAC++/decoder.h>

#include <cstdint>
#include <string>
#include <vector>

namespace fg {

class FLACDecodeInputPin;

// One channel of the decoded stream as 16-bit PCM, one sample per decoded
// block (a block larger than the consumer's samples goes in several).
//
// Before each block the decoder makes sure every channel holds enough free
// samples for it (reserve()), so that a full consumer pauses the decoder
// instead of losing audio; a consumer that gives a sample back lets it go
// on. Owned by the decoder node; graph thread only.
class FLACDecodeOutputPin : public Pin {
public:
    FLACDecodeOutputPin(const std::string& name, FilterNode* node, MediaType type, FLACDecodeInputPin* input);

    const MediaType& mediaType() const override { return type_; }
    void onProcess() override;

    // Somebody is connected who still reads.
    bool accepting() const;
    // Takes free samples into hand until `count` are held; false when the
    // pool runs dry first (the pin then waits for one to come back).
    bool reserve(size_t count);
    // A sample from the hand, else from the pool, or null.
    Sample* nextSample();

private:
    MediaType type_;
    FLACDecodeInputPin* input_;
    std::vector<Sample*> hand_;
};

// Feeds the queued packets to libFLAC as one byte stream and hands the
// decoded blocks to one output pin per channel, created when the stream
// information arrives.
//
// Errors met inside libFLAC's callbacks are recorded there and raised only
// after libFLAC has returned, so no exception unwinds through it.
class FLACDecodeInputPin : public Pin, public FLAC::Decoder::Stream {
public:
    explicit FLACDecodeInputPin(FilterNode* node);
    ~FLACDecodeInputPin() override;

    const MediaType& mediaType() const override { return type_; }
    bool acceptConnection(Pin* source) override;
    // Throws std::runtime_error "No handler for pin: <name>" when nobody
    // took a channel pin announced while decoding.
    void onProcess() override;
    void onEndOfData() override;

    // An output has room again.
    void resume();

    const std::vector<FLACDecodeOutputPin*>& channelPins() const { return channelPins_; }

protected:
    FLAC__StreamDecoderReadStatus read_callback(FLAC__byte buffer[], size_t* bytes) override;
    FLAC__StreamDecoderWriteStatus write_callback(const FLAC__Frame* frame, const FLAC__int32* const buffer[]) override;
    void metadata_callback(const FLAC__StreamMetadata* metadata) override;
    void error_callback(FLAC__StreamDecoderErrorStatus status) override;

private:
    bool hasInput() const;
    // Every reading channel holds free samples for a whole block.
    bool outputsHaveRoom();
    // libFLAC stopped for good (end of stream, abort, allocation failure).
    bool decoderStopped() const;

    MediaType type_;
    std::vector<FLACDecodeOutputPin*> channelPins_;
    Sample* currentInput_ = nullptr;
    unsigned inputOffset_ = 0;
    bool busy_ = false;
    bool finished_ = false;
    unsigned maxBlockSize_ = 0;
    std::string missingHandler_;
};

// "application/flac" packets in, one "audio/linear" pin "ch<n>" per channel
// out. Streams of other sample widths come out scaled to 16 bits.
class FLACDecodeFilter : public FilterNode {
public:
    explicit FLACDecodeFilter(const std::string& name);

    FLACDecodeInputPin* input() const { return input_; }

private:
    FLACDecodeInputPin* input_;
};

} // namespace fg
