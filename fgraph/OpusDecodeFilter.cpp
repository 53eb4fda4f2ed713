/*
 * Decodes the packets of an Opus stream to mono PCM and hands it to a LinearOutputPin. The phase
 * decides what a packet is taken for: first the identification header, then an optional comment
 * header, then audio. An accepted header creates both the decoder and the output pin, so audio can
 * be decoded only after it; a refused one leaves the stream without an output pin, and later
 * packets are ignored. Time stamps are converted from granules to the decoding rate on the way
 * out.
 */
#include "OpusDecodeFilter.h"

#include "Connection.h"
#include "StreamWarnings.h"

#include <opus/opus.h>

#include <algorithm>
#include <cstring>

namespace fg {

namespace {
constexpr unsigned inputPoolSize = 256;
constexpr unsigned inputBufferSize = 1500;
// 120 ms, the longest packet, at the decoding rate.
constexpr int maxPacketSamples = 960;
// Integer division: granuleRate must be a multiple of decodeRate, or converted positions would
// drift.
constexpr unsigned granuleStep = OpusDecodeInputPin::granuleRate / OpusDecodeInputPin::decodeRate;

// Offsets in the identification header.
constexpr size_t headerSize = 19;
constexpr size_t versionOffset = 8;
constexpr size_t channelsOffset = 9;
constexpr size_t preSkipOffset = 10;
constexpr size_t gainOffset = 16;
constexpr size_t mappingOffset = 18;

uint16_t readLE16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// Floor division, so that granules inside the pre-skip stay before 0.
int64_t toDecodeRate(int64_t granule, unsigned preSkip)
{
    const int64_t g = granule - static_cast<int64_t>(preSkip);
    return g >= 0 ? g / granuleStep : -((-g + granuleStep - 1) / granuleStep);
}
} // namespace

OpusDecodeInputPin::OpusDecodeInputPin(FilterNode* node)
    : PacketDecoderPin("input", node, PinDirection::Input, PinState::WaitSampleIn)
    , type_ {"application/opushead", 4, 0, 0}
    , pcm_(maxPacketSamples)
{
}

OpusDecodeInputPin::~OpusDecodeInputPin()
{
    if (decoder_)
        opus_decoder_destroy(decoder_);
}

bool OpusDecodeInputPin::acceptConnection(Pin* source)
{
    new Connection(inputPoolSize, inputBufferSize, source, this);
    return true;
}

void OpusDecodeInputPin::onEndOfData()
{
    // Without an accepted header there is no output pin to finish.
    if (outputPin_)
        outputPin_->finish();
}

void OpusDecodeInputPin::handlePacket(const uint8_t* data, size_t size, int64_t granule, bool afterGap, bool last)
{
    switch (phase_) {
    case Phase::Header:
        readHeader(data, size);
        break;
    case Phase::Comment:
        // Set before the check, so only this one packet can be taken for a comment header.
        phase_ = Phase::Audio;
        if (size >= 8 && std::memcmp(data, "OpusTags", 8) == 0)
            break;
        // A writer without a comment header: this is audio already.
        decode(data, size, granule, afterGap, last);
        break;
    case Phase::Audio:
        decode(data, size, granule, afterGap, last);
        break;
    case Phase::Undecodable:
        break;
    }
}

void OpusDecodeInputPin::refuse(const std::string& why)
{
    phase_ = Phase::Undecodable;
    node()->warn(stream(), warning::undecodable(why));
}

void OpusDecodeInputPin::readHeader(const uint8_t* data, size_t size)
{
    // The size check covers every fixed offset read below, the highest being 18.
    if (size < headerSize || std::memcmp(data, "OpusHead", 8) != 0)
        return refuse("its Opus header is missing or cut short");
    // Versions 0 to 15 are compatible with the first.
    if (data[versionOffset] > 15)
        return refuse("its Opus header has an unknown version");
    const int channels = data[channelsOffset];
    // Mapping family 0 means a single Opus stream, which is all that opus_decoder_create()
    // handles.
    if (data[mappingOffset] != 0 || channels < 1 || channels > 2)
        return refuse("its Opus channel layout is not mono or stereo");
    int error = OPUS_OK;
    // One channel out: a leg is mono, and libopus mixes a stereo stream down.
    decoder_ = opus_decoder_create(static_cast<opus_int32>(decodeRate), 1, &error);
    if (!decoder_ || error != OPUS_OK)
        return refuse("no Opus decoder could be made");
    // The gain is signed, in 1/256 dB: bytes 00 FF read as 0xFF00, which is -256 or -1 dB.
    const auto gain = static_cast<int16_t>(readLE16(data + gainOffset));
    if (gain)
        opus_decoder_ctl(decoder_, OPUS_SET_GAIN(gain));
    channels_ = channels;
    preSkip_ = readLE16(data + preSkipOffset);
    phase_ = Phase::Comment;
    outputPin_ = new LinearOutputPin("output", node(), this);
    node()->announcePin(outputPin_);
}

void OpusDecodeInputPin::decode(const uint8_t* data, size_t size, int64_t granule, bool afterGap, bool last)
{
    // An empty packet skips the decoder but still goes on with n = 0, so its time stamp and `last`
    // reach the output pin.
    int n = size ? opus_decode(decoder_, data, static_cast<opus_int32>(size), pcm_.data(), maxPacketSamples, 0) : 0;
    if (n < 0) {
        // The packet's length in samples, if its table of contents says.
        const int told = opus_packet_get_nb_samples(data, static_cast<opus_int32>(size),
                                                    static_cast<opus_int32>(decodeRate));
        // Silence of the packet's own length keeps later audio in place; the cap keeps the fill
        // inside pcm_.
        n = told > 0 ? std::min(told, maxPacketSamples) : 0;
        std::fill(pcm_.begin(), pcm_.begin() + n, int16_t(0));
        if (!damaged_)
            node()->warn(stream(), warning::dataLost);
        damaged_ = true;
    }
    const int64_t end = granule < 0 ? -1 : toDecodeRate(granule, preSkip_);
    outputPin_->writePacket(pcm_.data(), static_cast<size_t>(n), end, afterGap, last);
}

OpusDecodeFilter::OpusDecodeFilter(const std::string& name)
    : FilterNode(name, NodeType::Filter)
    , input_(new OpusDecodeInputPin(this))
{
    addPin(input_);
}

} // namespace fg
