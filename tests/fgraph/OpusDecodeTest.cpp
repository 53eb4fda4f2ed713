// Ogg Opus packets to 8 kHz PCM, against libopus's own decoding.

#include "DecoderChain.h"

#include "fgraph/OpusDecodeFilter.h"

#include <opus/opus.h>

#include <gtest/gtest.h>

using namespace fgtest;

namespace {

// `audio` and `granules` run in parallel: granules[i] is the position at the end of audio[i]. One
// sample at 8 kHz is six units of the 48 kHz clock.
struct OpusStream {
    Bytes head;
    Bytes tags;
    std::vector<Bytes> audio;
    std::vector<uint64_t> granules; // 48 kHz, pre-skip included
    unsigned preSkip = 0;
};

Bytes opusHead(unsigned channels, unsigned preSkip, unsigned mapping = 0)
{
    Bytes h = bytesOf("OpusHead");
    // After the magic come version, channels, pre-skip with the low byte first, input rate 8000
    // (0x1F40), a gain of zero and the mapping family, 19 bytes in all. A pre-skip of 312 is
    // stored as 0x38, 0x01.
    h.insert(h.end(), {1, uint8_t(channels), uint8_t(preSkip), uint8_t(preSkip >> 8), 0x40, 0x1F, 0, 0, 0, 0,
                       uint8_t(mapping)});
    return h;
}

// 20 ms packets of 8 kHz speech-like signal, as an Ogg Opus writer stamps
// them.
OpusStream encodeOpus(const std::vector<int16_t>& pcm)
{
    OpusStream s;
    int error = 0;
    OpusEncoder* enc = opus_encoder_create(8000, 1, OPUS_APPLICATION_VOIP, &error);
    opus_int32 lookahead = 0;
    opus_encoder_ctl(enc, OPUS_GET_LOOKAHEAD(&lookahead));
    // The encoder reports its delay in samples at its own 8 kHz, while the header counts in 48 kHz
    // units.
    s.preSkip = static_cast<unsigned>(lookahead) * 6;
    s.head = opusHead(1, s.preSkip);
    s.tags = bytesOf("OpusTags");
    s.tags.insert(s.tags.end(), {4, 0, 0, 0, 't', 'e', 's', 't', 0, 0, 0, 0});
    std::vector<int16_t> frame(160);
    uint64_t granule = 0;
    // Runs past the input by the encoder's delay, padding with zeros, because the last input
    // samples would otherwise never come out of a decoder.
    for (size_t at = 0; at < pcm.size() + size_t(lookahead); at += 160) {
        for (size_t i = 0; i < 160; ++i)
            frame[i] = at + i < pcm.size() ? pcm[at + i] : 0;
        Bytes packet(4000);
        const int n = opus_encode(enc, frame.data(), 160, packet.data(), opus_int32(packet.size()));
        packet.resize(size_t(n));
        s.audio.push_back(packet);
        granule += 960;
        // Each packet adds 160 * 6 = 960. The last stamp is held to the true end of the input,
        // which tells the decoder how much of the padding to cut.
        s.granules.push_back(std::min<uint64_t>(granule, s.preSkip + pcm.size() * 6));
    }
    opus_encoder_destroy(enc);
    return s;
}

// libopus at 8 kHz, the pre-skip dropped and the end cut at the last granule.
std::vector<int16_t> referenceOpusDecode(const OpusStream& s, size_t samples)
{
    int error = 0;
    OpusDecoder* dec = opus_decoder_create(8000, 1, &error);
    // 960 samples are 120 ms at 8 kHz, the longest an Opus packet can last.
    std::vector<int16_t> out, frame(960);
    for (const Bytes& p : s.audio) {
        const int n = opus_decode(dec, p.data(), opus_int32(p.size()), frame.data(), 960, 0);
        out.insert(out.end(), frame.begin(), frame.begin() + n);
    }
    opus_decoder_destroy(dec);
    out.erase(out.begin(), out.begin() + s.preSkip / 6);
    // Cuts what the padding in the last packets added beyond the input.
    out.resize(samples);
    return out;
}

struct OpusChain : DecoderChain<fg::OpusDecodeFilter> {
    OpusChain()
        : DecoderChain("application/opushead", "opusdec", 15, 81920)
    {
    }
    void pushHeaders(const OpusStream& s)
    {
        push(s.head, 0);
        push(s.tags, 0);
    }
    std::vector<int16_t> pcm() const { return receivedPcm(sinks.at(0)->in); }
};

TEST(OpusDecode, MatchesLibopusWithThePreSkipDroppedAndTheEndCut)
{
    // 16077 samples are 100 packets and 77 samples, so the end has to be cut inside a packet.
    const std::vector<int16_t> input = testSignal(8000 * 2 + 77);
    const OpusStream s = encodeOpus(input);
    OpusChain c;
    c.pushHeaders(s);
    for (size_t i = 0; i < s.audio.size(); ++i) {
        // The sample is filled by hand because the end flag must be set on the last one before it
        // is delivered.
        fg::Sample* sample = c.source->out->takeSample();
        ASSERT_NE(sample, nullptr);
        std::memcpy(sample->data, s.audio[i].data(), s.audio[i].size());
        sample->length = uint32_t(s.audio[i].size());
        sample->position = s.granules[i];
        sample->endOfStream = i + 1 == s.audio.size();
        c.source->out->deliverSample(sample);
        c.graph.process();
    }
    c.endInput();
    ASSERT_EQ(c.sinks.size(), 1u);
    EXPECT_EQ(c.decoder->input()->preSkip(), s.preSkip);
    EXPECT_EQ(c.pcm(), referenceOpusDecode(s, input.size()));
    EXPECT_TRUE(c.watch.warnings.empty());
}

TEST(OpusDecode, LostAndDamagedPacketsKeepTheirLength)
{
    const std::vector<int16_t> input = testSignal(8000);
    const OpusStream s = encodeOpus(input);
    OpusChain c;
    c.pushHeaders(s);
    for (size_t i = 0; i < s.audio.size(); ++i) {
        // Packet 11 then arrives 1920 units after packet 9 instead of 960, which reveals 160
        // missing samples.
        if (i == 10)
            continue; // lost: the next granule tells
        Bytes p = s.audio[i];
        if (i == 20)
            p.resize(1); // its table of contents survives, the rest does not
        if (i == 20)
            p.push_back(0xFF), p.push_back(0xFF);
        c.push(p, s.granules[i]);
    }
    c.endInput();
    ASSERT_EQ(c.sinks.size(), 1u);
    const std::vector<int16_t> out = c.pcm();
    // Every packet 160 samples, all in place.
    EXPECT_EQ(out.size(), s.granules.back() / 6 - s.preSkip / 6);
    // The lost packet's place, shifted forward by the dropped pre-skip, must hold pure silence.
    // The damaged packet is checked only through the total length.
    EXPECT_EQ(std::count(out.begin() + 10 * 160 - s.preSkip / 6, out.begin() + 11 * 160 - s.preSkip / 6, 0), 160);
}

TEST(OpusDecode, RefusesHeadersItCannotUse)
{
    const struct {
        const char* what;
        Bytes head;
    } cases[] = {
        {"cut short", [] {
             Bytes h = opusHead(1, 312);
             h.resize(12);
             return h;
         }()},
        {"surround mapping", opusHead(6, 312, 1)},
        {"no channels", opusHead(0, 312)},
        {"a future version", [] {
             Bytes h = opusHead(1, 312);
             // The upper four bits of this byte are the major version. 16 makes it 1, which a
             // reader of version 0 must refuse.
             h[8] = 16;
             return h;
         }()},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        OpusChain c;
        c.push(k.head, 0);
        // Packets go on arriving after the refused header, yet only one warning may come of them
        // and no output pin may appear.
        c.push(bytesOf("OpusTags"), 0);
        c.push(Bytes(40, 0x0B), 960);
        c.endInput();
        EXPECT_EQ(c.decoder->output(), nullptr);
        EXPECT_TRUE(c.decoder->input()->undecodable());
        ASSERT_EQ(c.watch.warnings.size(), 1u);
        EXPECT_NE(c.watch.warnings[0].find("cannot be decoded"), std::string::npos);
    }
}

} // namespace
