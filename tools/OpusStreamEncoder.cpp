/*
 * Encodes 8 kHz mono PCM with libopus into the packets of an Ogg Opus stream. encode() creates its
 * own encoder and asks it for the lookahead, which determines the pre-skip in the header, the
 * silence added after the input and the final granule. The two header packets come first, then one
 * packet per frame.
 */
#include "tools/OpusStreamEncoder.h"

#include <opus/opus.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace rec {

namespace {
constexpr int inputRate = 8000;
// Granules count at 48 kHz, so each input sample advances them by 6.
constexpr int granuleStep = 48000 / inputRate;

struct EncoderDeleter {
    void operator()(OpusEncoder* e) const { opus_encoder_destroy(e); }
};

// Least significant byte first: 8000 in 4 bytes becomes 40 1F 00 00.
void putLE(std::vector<uint8_t>& out, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
} // namespace

OpusStreamEncoder::OpusStreamEncoder() : OpusStreamEncoder(Options{}) {}

OpusStreamEncoder::OpusStreamEncoder(Options options) : options_(options)
{
    const int f = options_.frameMs;
    if (f != 10 && f != 20 && f != 40 && f != 60)
        throw std::invalid_argument("Opus frames are 10, 20, 40 or 60 ms");
    if (options_.bitrate < 6000 || options_.bitrate > 510000)
        throw std::invalid_argument("Opus bit rate must be 6000..510000");
    if (options_.complexity < 0 || options_.complexity > 10)
        throw std::invalid_argument("Opus complexity must be 0..10");
}

EncodedStream OpusStreamEncoder::encode(std::vector<int16_t> pcm) const
{
    int error = OPUS_OK;
    std::unique_ptr<OpusEncoder, EncoderDeleter> enc(
        opus_encoder_create(inputRate, 1, OPUS_APPLICATION_VOIP, &error));
    if (!enc || error != OPUS_OK)
        throw std::runtime_error(std::string("libopus: ") + opus_strerror(error));
    opus_encoder_ctl(enc.get(), OPUS_SET_BITRATE(options_.bitrate));
    opus_encoder_ctl(enc.get(), OPUS_SET_COMPLEXITY(options_.complexity));
    opus_int32 lookahead = 0;
    opus_encoder_ctl(enc.get(), OPUS_GET_LOOKAHEAD(&lookahead));
    // libopus reports the lookahead in samples at the encoder's rate, while pre-skip counts at 48
    // kHz: 52 would become 312.
    const uint32_t preSkip = static_cast<uint32_t>(lookahead) * granuleStep;

    EncodedStream s;
    s.kind = "opushead";
    s.granuleRate = 48000;
    s.headerPackets = 2;
    Packet head;
    const char magic[] = "OpusHead";
    // The 8 leaves out the array's terminating zero.
    head.data.assign(magic, magic + 8);
    head.data.push_back(1); // version
    head.data.push_back(1); // channels
    putLE(head.data, preSkip, 2);
    putLE(head.data, inputRate, 4);
    putLE(head.data, 0, 2); // output gain
    head.data.push_back(0); // mapping family
    s.packets.push_back(std::move(head));
    Packet tags;
    const std::string vendor = "mkrec";
    const char tagMagic[] = "OpusTags";
    tags.data.assign(tagMagic, tagMagic + 8);
    // The vendor string is preceded by its length and has no terminator.
    putLE(tags.data, static_cast<uint32_t>(vendor.size()), 4);
    tags.data.insert(tags.data.end(), vendor.begin(), vendor.end());
    // Number of user comments: none follow.
    putLE(tags.data, 0, 4);
    s.packets.push_back(std::move(tags));

    const size_t frame = static_cast<size_t>(inputRate / 1000 * options_.frameMs);
    // The lookahead's worth of padding lets the whole input come out.
    const size_t total = pcm.size() + static_cast<size_t>(lookahead);
    // Pre-skip plus input length at 48 kHz: 8000 samples with a pre-skip of 312 end at 48312.
    const int64_t last = static_cast<int64_t>(preSkip) + static_cast<int64_t>(pcm.size()) * granuleStep;
    std::vector<int16_t> in(frame);
    std::vector<uint8_t> out(4000);
    int64_t granule = 0;
    for (size_t at = 0; at < total; at += frame) {
        // opus_encode takes whole frames only, so zeros fill the last one and supply the lookahead
        // padding.
        for (size_t i = 0; i < frame; ++i)
            in[i] = at + i < pcm.size() ? pcm[at + i] : 0;
        const int n = opus_encode(enc.get(), in.data(), static_cast<int>(frame), out.data(),
                                  static_cast<opus_int32>(out.size()));
        if (n < 0)
            throw std::runtime_error(std::string("libopus: ") + opus_strerror(n));
        granule += static_cast<int64_t>(frame) * granuleStep;
        Packet p;
        p.data.assign(out.begin(), out.begin() + n);
        // Only the last packet is capped. With 8000 samples, a lookahead of 52 and 20 ms frames
        // there are 51 packets: the 50th ends at 48000, the 51st would end at 48960 and gets
        // 48312, so a decoder drops the padding. Empty input still yields one packet if the
        // lookahead is above 0.
        p.granule = std::min(granule, last);
        s.packets.push_back(std::move(p));
    }
    s.pcm.push_back(std::move(pcm));
    return s;
}

} // namespace rec
