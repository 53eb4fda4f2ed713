#pragma once

#include <FLAC++/decoder.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fg {

// The decoded frames of a run of FLAC packets, channel by channel at 16
// bits, with what went wrong on the way.
struct FLACFrames {
    struct Frame {
        // The frame's first sample number.
        int64_t start = 0;
        uint32_t blockSize = 0;
        // As the frame header says; only the first `maxChannels` are kept.
        uint32_t channels = 0;
        uint32_t sampleRate = 0;
        // Where the frame's first kept channel begins in `pcm`; the next
        // channel follows after blockSize samples.
        size_t offset = 0;

        // The number the frame's header bytes carry: a sample number
        // (`variable`) or a frame number, when `numbered`. libFLAC turns a
        // frame number into a sample number by the block size the stream
        // information gives, which a damaged or wrongly written header may
        // get wrong; the frame's own number does not depend on it.
        bool numbered = false;
        bool variable = false;
        uint64_t number = 0;

        // What a frame header tells (the offset left at 0).
        static Frame of(const FLAC__FrameHeader& h);
        // Reads the number from the frame's first bytes (the start of its
        // packet); leaves `numbered` false when they are no frame header.
        void readNumber(const uint8_t* data, size_t size);
    };

    static constexpr unsigned maxChannels = 2;

    void clear()
    {
        frames.clear();
        pcm.clear();
        damaged = false;
        gaveUp = false;
    }

    std::vector<Frame> frames;
    std::vector<int16_t> pcm;
    // A packet held a damaged or partial frame, or bytes that are none.
    bool damaged = false;
    // libFLAC could not be set back after damage: nothing after this decodes.
    bool gaveUp = false;
};

// Brings samples of any width the format allows (4 to 32 bits) to 16 bits.
void flacTo16(const FLAC__int32* in, size_t n, unsigned bits, int16_t* out);

// A libFLAC decoder for the audio frames of a stream whose stream
// information is known: it is given that alone first, as a native FLAC
// stream of a single metadata block, and then one packet at a time, each
// decoded on its own. A unit that wants more bytes than its packet holds is
// damaged, and libFLAC is set back to look for the next frame. What a
// packet gives then depends on nothing before it but the frame libFLAC
// decoded last (it fills a jump in the frame numbers with silence), and
// after flush() on nothing at all.
//
// Used by one thread at a time (a decoding worker); owns its libFLAC decoder.
class FLACFrameDecoder : public FLAC::Decoder::Stream {
public:
    FLACFrameDecoder() = default;
    ~FLACFrameDecoder() override = default;

    // Sets the decoder up for frames of the stream `info` describes; false
    // when libFLAC does not take it.
    bool start(const FLAC__StreamMetadata_StreamInfo& info);
    // Decodes one packet's frames onto the end of `out`.
    void decodePacket(const uint8_t* data, size_t size, FLACFrames& out);

    // The 34 bytes of a STREAMINFO block as the format lays them out.
    static std::vector<uint8_t> streamInfoBytes(const FLAC__StreamMetadata_StreamInfo& info);

protected:
    FLAC__StreamDecoderReadStatus read_callback(FLAC__byte buffer[], size_t* bytes) override;
    FLAC__StreamDecoderTellStatus tell_callback(FLAC__uint64* absolute_byte_offset) override;
    FLAC__StreamDecoderWriteStatus write_callback(const FLAC__Frame* frame, const FLAC__int32* const buffer[]) override;
    void error_callback(FLAC__StreamDecoderErrorStatus status) override;

private:
    // Everything handed to libFLAC has been decoded.
    bool consumedAll() const;
    void noteDamage() { out_->damaged = true; }

    const uint8_t* input_ = nullptr;
    size_t inputSize_ = 0;
    size_t inputOffset_ = 0;
    // Bytes handed to libFLAC since start().
    uint64_t handed_ = 0;
    bool starved_ = false;
    bool started_ = false;
    bool firstOfPacket_ = false;
    FLACFrames* out_ = nullptr;
    FLACFrames scratch_;
};

} // namespace fg
