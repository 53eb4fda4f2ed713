#pragma once

#include "FLACDecodePool.h"
#include "FLACFrameDecoder.h"
#include "FilterNode.h"
#include "LinearOutputPin.h"
#include "MediaType.h"
#include "Pin.h"

#include <FLAC++/decoder.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace fg {

// Feeds the queued packets to libFLAC and hands the decoded blocks to one
// output pin per channel, "ch0" and "ch1" (LinearOutputPins: 8000 Hz,
// placed by each frame's first sample number, at each frame's own rate).
// The pins are created when the stream information arrives, or when a
// frame first has that channel.
//
// A frame is placed by the number in its own header (a frame number times
// the block size of the stream's frames, or a sample number), so that
// stream information that gives another block size cannot make frames
// overlap.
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
// after libFLAC has returned, so no exception unwinds through it.
//
// With decode threads, the frames after the stream's metadata are decoded
// by a FLACDecodePool and handed on here in their order, each packet on its
// own as above, so the samples and the warnings are the same. A stream not
// at 8000 Hz is also placed and converted there, with the pins' own
// placers, lent to the pool until the input ends. The pool
// keeps what it has decoded until the pin runs again (at the latest when
// the input ends): the channels lag behind the input by a few batches,
// which suits decoding a whole recording but not one that is listened to
// while it arrives.
//
// Owned by its node; graph thread only (the pool's workers never touch the
// pin).
class FLACDecodeInputPin : public Pin, public FLAC::Decoder::Stream {
public:
    static constexpr unsigned maxChannels = FLACFrames::maxChannels;

    // `decodeThreads` 0 decodes on the graph thread.
    explicit FLACDecodeInputPin(FilterNode* node, unsigned decodeThreads = 0);
    ~FLACDecodeInputPin() override;

    const MediaType& mediaType() const override { return type_; }
    // 90 samples of 12288 bytes; larger packets come in pieces.
    bool acceptConnection(Pin* source) override;
    // Throws std::runtime_error "No handler for pin: <name>" when nobody
    // took a channel pin announced while decoding.
    void onProcess() override;
    void onEndOfData() override;

    const std::vector<LinearOutputPin*>& channelPins() const { return channelPins_; }
    // Whether the frames are being decoded by the pool.
    bool decodingInPool() const { return pool_ != nullptr; }
    // Whether the pool places and converts them as well.
    bool placingInPool() const { return pool_ && pool_->placing(); }

protected:
    FLAC__StreamDecoderReadStatus read_callback(FLAC__byte buffer[], size_t* bytes) override;
    FLAC__StreamDecoderTellStatus tell_callback(FLAC__uint64* absolute_byte_offset) override;
    FLAC__StreamDecoderWriteStatus write_callback(const FLAC__Frame* frame, const FLAC__int32* const buffer[]) override;
    void metadata_callback(const FLAC__StreamMetadata* metadata) override;
    void error_callback(FLAC__StreamDecoderErrorStatus status) override;

private:
    bool outputsPending() const;
    // One libFLAC unit from the current packet; false to stop decoding.
    bool step();
    // Bytes handed to libFLAC that it has not decoded yet.
    uint64_t decodePosition();
    bool holdsUndecoded();
    void takeNextPiece();
    // Once the metadata is read and libFLAC holds nothing more, the frames
    // go to the pool.
    void startPool();
    // Gives the current packet, all its pieces, to the pool.
    void queuePacket();
    // Hands on the oldest decoded batch, waiting for it when `wait`; false
    // when there is none.
    bool deliverDecoded(bool wait);
    void deliverFrame(const FLACFrames::Frame& frame, const int16_t* const pcm[]);
    // A batch the workers placed and converted too: its channels' output,
    // frame by frame.
    void deliverPlaced(const FLACFrames& batch, const PlacedFrames& placed);
    // The workers' placers back to the pins, once every batch is in.
    void returnPlacers();
    // Where the frame's first sample goes: by the number in its header
    // and the block size of the stream's frames.
    int64_t startOf(const FLACFrames::Frame& frame);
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
    // The first bytes of the packet libFLAC reads: its frame's header.
    std::vector<uint8_t> packetHead_;
    bool firstOfPacket_ = false;
    uint32_t nominalBlock_ = 0;
    std::string missingHandler_;
    // Bytes handed to libFLAC, for its decode position.
    uint64_t handed_ = 0;
    unsigned decodeThreads_;
    bool haveStreamInfo_ = false;
    // libFLAC has decoded a frame here.
    bool framesHere_ = false;
    FLAC__StreamMetadata_StreamInfo streamInfo_ {};
    std::unique_ptr<FLACDecodePool> pool_;
};

// "application/flac" packets in, one "audio/linear" pin "ch<n>" per channel
// (at most two) out. Streams of other sample widths come out scaled to 16
// bits, streams of other rates resampled to 8000 Hz. `decodeThreads` above
// 0 decodes the frames on that many worker threads (FLACDecodePool).
class FLACDecodeFilter : public FilterNode {
public:
    explicit FLACDecodeFilter(const std::string& name, unsigned decodeThreads = 0);

    FLACDecodeInputPin* input() const { return input_; }

private:
    FLACDecodeInputPin* input_;
};

} // namespace fg
