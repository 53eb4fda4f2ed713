#pragma once

#include "FilterNode.h"
#include "LinearOutputPin.h"
#include "MediaType.h"
#include "Pin.h"

#include <FLAC++/decoder.h>

#include <cstdint>
#include <string>
#include <vector>

namespace fg {

// Feeds the queued packets to libFLAC and hands the decoded blocks to one
// output pin per channel, "ch0" and "ch1" (LinearOutputPins: 8000 Hz,
// placed by each frame's first sample number, at each frame's own rate).
// The pins are created when the stream information arrives, or when a
// frame first has that channel.
//
// libFLAC is given one packet at a time: a frame that wants more bytes than
// its packet holds is damaged, and libFLAC is set back to look for the next
// frame instead of being handed the following packets as if they were part
// of it. A frame whose checksum fails comes out as silence of its length; a
// frame that is lost altogether leaves a gap that its successor's sample
// number fills with silence. Either is reported once as a stream warning.
// Channels beyond the first two are not played (a stream warning says so);
// a frame with fewer channels than there are pins gives the others silence.
//
// Errors met inside libFLAC's callbacks are recorded there and raised only
// after libFLAC has returned, so no exception unwinds through it. Owned by
// its node; graph thread only.
class FLACDecodeInputPin : public Pin, public FLAC::Decoder::Stream {
public:
    static constexpr unsigned maxChannels = 2;

    explicit FLACDecodeInputPin(FilterNode* node);
    ~FLACDecodeInputPin() override;

    const MediaType& mediaType() const override { return type_; }
    // 90 samples of 12288 bytes; larger packets come in pieces.
    bool acceptConnection(Pin* source) override;
    // Throws std::runtime_error "No handler for pin: <name>" when nobody
    // took a channel pin announced while decoding.
    void onProcess() override;
    void onEndOfData() override;

    const std::vector<LinearOutputPin*>& channelPins() const { return channelPins_; }

protected:
    FLAC__StreamDecoderReadStatus read_callback(FLAC__byte buffer[], size_t* bytes) override;
    FLAC__StreamDecoderWriteStatus write_callback(const FLAC__Frame* frame, const FLAC__int32* const buffer[]) override;
    void metadata_callback(const FLAC__StreamMetadata* metadata) override;
    void error_callback(FLAC__StreamDecoderErrorStatus status) override;

private:
    bool outputsPending() const;
    // One libFLAC unit from the current packet; false to stop decoding.
    bool step();
    void takeNextPiece();
    LinearOutputPin* channelPin(unsigned channel, int64_t start);
    void noteChannels(unsigned channels);
    void noteDamage();
    Pin* stream() { return peer() ? peer() : this; }

    MediaType type_;
    std::vector<LinearOutputPin*> channelPins_;
    // The packet libFLAC is reading, piece by piece.
    Sample* currentInput_ = nullptr;
    unsigned inputOffset_ = 0;
    // libFLAC asked for more than the packet held.
    bool starved_ = false;
    bool busy_ = false;
    bool finished_ = false;
    bool gaveUp_ = false;
    bool damaged_ = false;
    unsigned channelsSaid_ = 0;
    std::vector<int16_t> pcm_;
    std::string missingHandler_;
};

// "application/flac" packets in, one "audio/linear" pin "ch<n>" per channel
// (at most two) out. Streams of other sample widths come out scaled to 16
// bits, streams of other rates resampled to 8000 Hz.
class FLACDecodeFilter : public FilterNode {
public:
    explicit FLACDecodeFilter(const std::string& name);

    FLACDecodeInputPin* input() const { return input_; }

private:
    FLACDecodeInputPin* input_;
};

} // namespace fg
