/*
 * Checks the stream encoders by decoding their packets with something independent of them: the
 * graph's own transcoders, libopus, libspeex and libFLAC. A typical test encodes a generated
 * signal, compares the header bytes and granules with the layout of the format, then decodes the
 * packets in order. The pcm of an encoded stream is the encoder's statement of its input after
 * padding or quantising. Lossless FLAC must reproduce it exactly, while the lossy codecs are held
 * to a step size or a correlation. FLAC is read both as a native stream cut out of the packets and
 * as a complete Ogg recording.
 */
#include "OggReadBack.h"

#include "fgraph/ALaw2LinearTranscoder.h"
#include "fgraph/ULaw2LinearTranscoder.h"
#include "tools/ALawStreamEncoder.h"
#include "tools/FlacStreamEncoder.h"
#include "tools/OpusStreamEncoder.h"
#include "tools/RecordingWriter.h"
#include "tools/SignalGenerator.h"
#include "tools/SpeexStreamEncoder.h"
#include "tools/ULawStreamEncoder.h"

#include <FLAC/stream_decoder.h>
#include <opus/opus.h>
#include <speex/speex.h>
#include <speex/speex_header.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace rec;

namespace {

// ---- mu-law ---------------------------------------------------------------

TEST(ULawStreamEncoder, ExpansionMatchesTheTranscoder)
{
    // The counter is an int, since a uint8_t would wrap at 255 and never end the loop.
    for (int b = 0; b < 256; ++b)
        ASSERT_EQ(ULawStreamEncoder::decodeSample(static_cast<uint8_t>(b)), fg::decodeULaw(static_cast<uint8_t>(b)))
            << b;
    // Fixed values catch a mistake that both tables share. The top bit is the sign: 0x0F inverts
    // to 0xF0, segment 7 with mantissa 0, which gives (132 << 7) - 132 = 16764, negative because
    // the top bit of 0x0F is clear.
    const std::pair<uint8_t, int16_t> known[] = {{0x00, -32124}, {0x0F, -16764}, {0x70, -120}, {0x7F, 0},
                                                 {0x80, 32124},  {0x8F, 16764},  {0xFF, 0}};
    for (auto [byte, value] : known)
        EXPECT_EQ(ULawStreamEncoder::decodeSample(byte), value) << int(byte);
}

TEST(ULawStreamEncoder, CompressionInvertsExpansionWithinOneStep)
{
    for (int b = 0; b < 256; ++b) {
        // Negative zero compresses as positive zero.
        const int expected = b == 0x7F ? 0xFF : b;
        // Apart from the two zeros the codes expand to distinct values, so each must come back as
        // itself.
        ASSERT_EQ(ULawStreamEncoder::encodeSample(ULawStreamEncoder::decodeSample(static_cast<uint8_t>(b))), expected);
    }
    // The lowest 16-bit value, so the first comparison can't fail.
    int previous = -32768;
    // Walks the whole 16-bit range in an int, because an int16_t can't pass 32767 to end the loop.
    for (int x = -32768; x <= 32767; ++x) {
        const int y = ULawStreamEncoder::decodeSample(ULawStreamEncoder::encodeSample(static_cast<int16_t>(x)));
        // A louder input must never decode to a lower value. This catches a wrong segment boundary
        // that could still keep within the error bound.
        ASSERT_GE(y, previous) << x;
        // A 4-bit mantissa: the step is 1/16 of the biased magnitude.
        ASSERT_LE(16 * std::abs(y - x), std::abs(x) + 132) << x;
        previous = y;
    }
}

// ---- A-law ----------------------------------------------------------------

TEST(ALawStreamEncoder, CompressionPicksTheNearestLevelBelow)
{
    for (int b = 0; b < 256; ++b)
        ASSERT_EQ(ALawStreamEncoder::encodeSample(fg::decodeALaw(static_cast<uint8_t>(b))), b) << b;
    int previous = -32768;
    for (int x = -32768; x <= 32767; ++x) {
        const int y = fg::decodeALaw(ALawStreamEncoder::encodeSample(static_cast<int16_t>(x)));
        ASSERT_GE(y, previous) << x;
        // Half a step of the 4-bit mantissa, 16 at the smallest.
        ASSERT_LE(32 * std::abs(y - x), std::max(std::abs(x), 512) + 32) << x;
        previous = y;
    }
    // 0.05 s are 400 samples, in packets of 100. With the identifier in front that makes five
    // packets, and the granule of the last is the sample count.
    const EncodedStream s = ALawStreamEncoder({100}).encode(SignalGenerator::sine(440, 0.05));
    EXPECT_EQ(s.kind, "alaw");
    ASSERT_EQ(s.packets.size(), 5u);
    EXPECT_EQ(s.packets[0].data, (std::vector<uint8_t> {'a', 'l', 'a', 'w', 0}));
    EXPECT_EQ(s.packets[4].granule, 400);
}

// ---- Opus -----------------------------------------------------------------

TEST(OpusStreamEncoder, IsAnOggOpusStreamThatLibopusDecodes)
{
    for (int frameMs : {10, 20, 60}) {
        SCOPED_TRACE(frameMs);
        // 8104 samples, not a whole number of frames for any of the three lengths, so the last
        // packet holds some padding.
        const std::vector<int16_t> pcm = SignalGenerator::sweep(200, 3000, 1.013);
        const EncodedStream s = OpusStreamEncoder({16000, frameMs, 5}).encode(pcm);
        EXPECT_EQ(s.kind, "opushead");
        EXPECT_EQ(s.granuleRate, 48000);
        ASSERT_EQ(s.headerPackets, 2u);
        const std::vector<uint8_t>& head = s.packets[0].data;
        // An identification header for a single channel without a mapping table is 19 bytes long.
        // Byte 8 is the version and byte 9 the channel count.
        ASSERT_EQ(head.size(), 19u);
        EXPECT_EQ(std::string(head.begin(), head.begin() + 8), "OpusHead");
        EXPECT_EQ(head[8], 1);
        EXPECT_EQ(head[9], 1);
        // Stored low byte first. These are the samples at 48 kHz that a player drops at the start,
        // so the final granule has to include them.
        const unsigned preSkip = head[10] | head[11] << 8;
        EXPECT_EQ(std::string(s.packets[1].data.begin(), s.packets[1].data.begin() + 8), "OpusTags");
        // Granules grow by the frame at 48 kHz and end at the input's end.
        int error = 0;
        OpusDecoder* dec = opus_decoder_create(8000, 1, &error);
        // Room for 120 ms at 8 kHz, the longest an Opus packet can be.
        std::vector<int16_t> out(960);
        int64_t decoded = 0;
        for (size_t i = 2; i < s.packets.size(); ++i) {
            const auto& p = s.packets[i].data;
            // Granules count at 48 kHz while this decoder gives 8 kHz, hence the factor 6: a 20 ms
            // frame is 160 samples and adds 960. An error code is negative and would upset the
            // sum, so the next check fails as well.
            decoded += opus_decode(dec, p.data(), opus_int32(p.size()), out.data(), 960, 0) * 6;
            // The last granule stops at the end of the input, not of the padded frame. That tells
            // a player how much to cut: 8104 samples end at preSkip + 48624.
            EXPECT_EQ(s.packets[i].granule, std::min<int64_t>(decoded, preSkip + int64_t(pcm.size()) * 6)) << i;
        }
        opus_decoder_destroy(dec);
        EXPECT_EQ(s.packets.back().granule, preSkip + int64_t(pcm.size()) * 6);
    }
    // 30 ms is not a frame length of Opus. Both refusals come from the constructor, before there
    // is any audio.
    EXPECT_THROW(OpusStreamEncoder({16000, 30, 5}), std::invalid_argument);
    EXPECT_THROW(OpusStreamEncoder({1000, 20, 5}), std::invalid_argument);
}

TEST(ULawStreamEncoder, PacketsFollowTheIdentifier)
{
    // 410 samples, chosen so that packets of 160 leave a remainder of 90.
    const std::vector<int16_t> pcm = SignalGenerator::sweep(100, 3000, 410.0 / 8000);
    const EncodedStream s = ULawStreamEncoder({160}).encode(pcm);
    EXPECT_EQ(s.kind, "ulaw");
    // pcm is the signal as given, not as mu-law reproduces it. A test that wants the decoded
    // samples has to expand the packets.
    EXPECT_EQ(s.pcm, std::vector<std::vector<int16_t>>{pcm});
    ASSERT_EQ(s.packets.size(), 4u);
    EXPECT_EQ(s.packets[0].data, (std::vector<uint8_t>{'u', 'l', 'a', 'w', 0}));
    std::vector<uint8_t> bytes;
    std::vector<int64_t> granules;
    std::vector<size_t> sizes;
    for (size_t i = 1; i < s.packets.size(); ++i) {
        bytes.insert(bytes.end(), s.packets[i].data.begin(), s.packets[i].data.end());
        granules.push_back(s.packets[i].granule);
        sizes.push_back(s.packets[i].data.size());
    }
    // The last packet is simply shorter. Mu-law has no frames to fill, so nothing is padded.
    EXPECT_EQ(sizes, (std::vector<size_t>{160, 160, 90}));
    // A granule is the number of samples up to the end of its packet: 160, 320 and then 320 + 90.
    EXPECT_EQ(granules, (std::vector<int64_t>{160, 320, 410}));
    for (size_t i = 0; i < pcm.size(); ++i)
        ASSERT_EQ(bytes[i], ULawStreamEncoder::encodeSample(pcm[i]));
}

// ---- Speex ----------------------------------------------------------------

uint32_t le32(const std::vector<uint8_t>& d, size_t at)
{
    // The top byte is widened to unsigned first, because shifting a promoted int by 24 could reach
    // its sign bit.
    return d[at] | (d[at + 1] << 8) | (d[at + 2] << 16) | (uint32_t{d[at + 3]} << 24);
}

// Highest normalised cross-correlation of b against a, over b's delay.
double bestCorrelation(const std::vector<int16_t>& a, const std::vector<int16_t>& b, int maxLag)
{
    double best = 0;
    for (int lag = 0; lag <= maxLag; ++lag) {
        double ab = 0, aa = 0, bb = 0;
        // Only the overlapping part counts, and both energies are summed over that same part, so a
        // larger lag isn't marked down for having fewer samples.
        for (size_t i = 0; i + lag < b.size() && i < a.size(); ++i) {
            ab += double(a[i]) * b[i + lag];
            aa += double(a[i]) * a[i];
            bb += double(b[i + lag]) * b[i + lag];
        }
        // A silent stretch has no energy, and dividing by it would not give a number.
        if (aa > 0 && bb > 0)
            best = std::max(best, ab / std::sqrt(aa * bb));
    }
    return best;
}

struct SpeexCase {
    int framesPerPacket;
    int quality;
    int extraHeaders;
};

class SpeexLayout : public ::testing::TestWithParam<SpeexCase> {};

TEST_P(SpeexLayout, IsAStandardStreamThatLibspeexDecodes)
{
    const SpeexCase c = GetParam();
    SpeexStreamEncoder::Options options;
    options.framesPerPacket = c.framesPerPacket;
    options.quality = c.quality;
    options.extraHeaders = c.extraHeaders;
    options.comments = {"ROLE=agent"};
    // Not a whole number of packets: the encoder pads with silence.
    const std::vector<int16_t> input = SignalGenerator::sine(440, 1.03, 12000);
    const EncodedStream s = SpeexStreamEncoder(options).encode(input);

    const size_t packetSamples = 160u * c.framesPerPacket;
    ASSERT_EQ(s.pcm.size(), 1u);
    const std::vector<int16_t>& pcm = s.pcm[0];
    EXPECT_EQ(pcm.size() % packetSamples, 0u);
    // Less than one packet of padding. Were pcm the shorter one, the unsigned difference would
    // wrap to a huge value and fail too.
    EXPECT_LT(pcm.size() - input.size(), packetSamples);
    EXPECT_TRUE(std::equal(input.begin(), input.end(), pcm.begin()));

    // Header: what libspeex reads, and the frame size at offset 56.
    const std::vector<uint8_t>& head = s.packets.at(0).data;
    ASSERT_EQ(head.size(), 80u);
    EXPECT_EQ(le32(head, 56), 160u);
    // libspeex takes a non-const char pointer, hence the casts. It returns a header it allocated,
    // which has to be freed below, or null if the packet isn't a Speex header.
    SpeexHeader* h = speex_packet_to_header(reinterpret_cast<char*>(const_cast<uint8_t*>(head.data())),
                                            static_cast<int>(head.size()));
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->rate, 8000);
    // Mode 0 is narrowband, the mode that goes with 8000 Hz and frames of 160 samples.
    EXPECT_EQ(h->mode, 0);
    EXPECT_EQ(h->nb_channels, 1);
    EXPECT_EQ(h->frames_per_packet, c.framesPerPacket);
    EXPECT_EQ(h->extra_headers, c.extraHeaders);
    speex_header_free(h);

    // Comment packet: vendor length, vendor, count, each comment length + text.
    const std::vector<uint8_t>& comment = s.packets.at(1).data;
    const uint32_t vendor = le32(comment, 0);
    EXPECT_EQ(std::string(comment.begin() + 4, comment.begin() + 4 + vendor), options.vendor);
    // One comment, "ROLE=agent", with 10 characters. Its count and length fields take four bytes
    // each after the vendor text, so the comment text starts at 12 + vendor.
    EXPECT_EQ(le32(comment, 4 + vendor), 1u);
    EXPECT_EQ(le32(comment, 8 + vendor), 10u);
    EXPECT_EQ(comment.size(), 12 + vendor + 10);
    EXPECT_EQ(s.headerPackets, 2u + c.extraHeaders);

    // Audio: every packet holds exactly framesPerPacket frames.
    void* decoder = speex_decoder_init(speex_lib_get_mode(SPEEX_MODEID_NB));
    SpeexBits bits;
    speex_bits_init(&bits);
    std::vector<int16_t> decoded;
    size_t largest = 0;
    ASSERT_EQ(s.packets.size() - s.headerPackets, pcm.size() / packetSamples);
    for (size_t i = s.headerPackets; i < s.packets.size(); ++i) {
        const Packet& p = s.packets[i];
        largest = std::max(largest, p.data.size());
        // Counts the samples up to the end of the packet, padding included: with three frames the
        // first has 480 and the second 960.
        EXPECT_EQ(p.granule, static_cast<int64_t>((i - s.headerPackets + 1) * packetSamples));
        speex_bits_read_from(&bits, reinterpret_cast<char*>(const_cast<uint8_t*>(p.data.data())),
                             static_cast<int>(p.data.size()));
        for (int f = 0; f < c.framesPerPacket; ++f) {
            int16_t frame[160];
            // Anything but 0 means that the packet ended early or is corrupt, so it holds fewer
            // frames than the header promised.
            ASSERT_EQ(speex_decode_int(decoder, &bits, frame), 0) << "packet " << i << " frame " << f;
            decoded.insert(decoded.end(), frame, frame + 160);
        }
        // What remains is less than a byte, just the filling up to a byte boundary and not another
        // frame.
        EXPECT_LT(speex_bits_remaining(&bits), 8) << "packet " << i;
    }
    speex_bits_destroy(&bits);
    speex_decoder_destroy(decoder);

    EXPECT_EQ(decoded.size(), pcm.size());
    // The codec is lossy and delays its output, so the samples can't be compared one by one. The
    // search covers delays of up to 400 samples, or 50 ms.
    EXPECT_GT(bestCorrelation(pcm, decoded, 400), 0.9);
    // Top quality with several frames exceeds what a 200-byte packet holds.
    EXPECT_EQ(largest > 200, c.quality == 10 && c.framesPerPacket >= 4);
}

INSTANTIATE_TEST_SUITE_P(Settings, SpeexLayout,
                         ::testing::Values(SpeexCase{1, 8, 0}, SpeexCase{3, 4, 2}, SpeexCase{4, 10, 1}),
                         [](const auto& info) {
                             const SpeexCase& c = info.param;
                             // Test names may hold only letters, digits and underscores here, as
                             // in "fpp3_q4_extra2".
                             return "fpp" + std::to_string(c.framesPerPacket) + "_q" + std::to_string(c.quality) +
                                    "_extra" + std::to_string(c.extraHeaders);
                         });

// Each line spoils one setting and leaves the others at their defaults, so the exception can only
// come from that one.
TEST(SpeexStreamEncoder, RejectsSettingsOutOfRange)
{
    EXPECT_THROW(SpeexStreamEncoder({.quality = 11}), std::invalid_argument);
    EXPECT_THROW(SpeexStreamEncoder({.framesPerPacket = 0}), std::invalid_argument);
    EXPECT_THROW(SpeexStreamEncoder({.extraHeaders = -1}), std::invalid_argument);
}

// ---- FLAC -----------------------------------------------------------------

// libFLAC decoding a byte string, native or Ogg.
struct FlacDecode {
    std::vector<std::vector<int32_t>> channels;
    unsigned bits = 0;
    bool errors = false;
    bool md5ok = false;

    FlacDecode(const std::vector<uint8_t>& bytes, bool ogg)
    {
        // Borrowed, not copied. It is read only while the constructor runs, so a temporary such as
        // writer.bytes() lives long enough.
        data = &bytes;
        FLAC__StreamDecoder* d = FLAC__stream_decoder_new();
        // Has to come before init. Without it, finish would not report a mismatch of the checksum.
        FLAC__stream_decoder_set_md5_checking(d, true);
        // The two functions have the same signature, so a single call serves both containers.
        const auto init = ogg ? FLAC__stream_decoder_init_ogg_stream : FLAC__stream_decoder_init_stream;
        // The four null callbacks are seek, tell, length and end of file. The decoder can do
        // without them because it only reads forward.
        EXPECT_EQ(init(d, onRead, nullptr, nullptr, nullptr, nullptr, onWrite, onMetadata, onError, this),
                  FLAC__STREAM_DECODER_INIT_STATUS_OK);
        EXPECT_TRUE(FLAC__stream_decoder_process_until_end_of_stream(d));
        // The result of the MD5 comparison comes from finish, so it has to be taken before the
        // decoder is deleted.
        md5ok = FLAC__stream_decoder_finish(d);
        FLAC__stream_decoder_delete(d);
    }

private:
    static FLAC__StreamDecoderReadStatus onRead(const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes,
                                                void* client)
    {
        auto* self = static_cast<FlacDecode*>(client);
        // libFLAC passes the room in its buffer through bytes and expects the amount delivered
        // back in it. When nothing is left, n is 0 and the stream ends.
        const size_t n = std::min(*bytes, self->data->size() - self->offset);
        std::memcpy(buffer, self->data->data() + self->offset, n);
        self->offset += n;
        *bytes = n;
        return n ? FLAC__STREAM_DECODER_READ_STATUS_CONTINUE : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
    }
    static FLAC__StreamDecoderWriteStatus onWrite(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                  const FLAC__int32* const buffer[], void* client)
    {
        auto* self = static_cast<FlacDecode*>(client);
        // Sets up the channels at the first frame; later frames with the same channel count leave
        // what is collected untouched.
        self->channels.resize(frame->header.channels);
        for (unsigned c = 0; c < frame->header.channels; ++c)
            self->channels[c].insert(self->channels[c].end(), buffer[c], buffer[c] + frame->header.blocksize);
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }
    static void onMetadata(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* m, void* client)
    {
        // STREAMINFO gives the stored width, which to16 needs to scale the samples.
        if (m->type == FLAC__METADATA_TYPE_STREAMINFO)
            static_cast<FlacDecode*>(client)->bits = m->data.stream_info.bits_per_sample;
    }
    // libFLAC looks for the next frame after an error and may still reach the end, so the flag
    // keeps a damaged stream from passing unnoticed.
    static void onError(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* client)
    {
        static_cast<FlacDecode*>(client)->errors = true;
    }

    const std::vector<uint8_t>* data = nullptr;
    size_t offset = 0;
};

// Brings decoded samples to 16 bits so they compare with pcm. An 8-bit 100 becomes 25600, a 24-bit
// 0x123456 becomes 0x1234, and 16-bit values stay as they are.
std::vector<std::vector<int16_t>> to16(const std::vector<std::vector<int32_t>>& channels, unsigned bits)
{
    std::vector<std::vector<int16_t>> out;
    for (const auto& ch : channels) {
        out.emplace_back();
        for (int32_t v : ch)
            out.back().push_back(static_cast<int16_t>(bits == 8 ? v * 256 : bits == 24 ? v >> 8 : v));
    }
    return out;
}

TEST(FlacStreamEncoder, StereoNoiseIsLosslessInTheOggMappingWithLargeFrames)
{
    const std::vector<std::vector<int16_t>> input = {SignalGenerator::noise(2.5, 32767, 1),
                                                     SignalGenerator::noise(2.5, 32767, 2)};
    const EncodedStream s = FlacStreamEncoder().encode(input);
    EXPECT_EQ(s.kind, "flac");
    EXPECT_EQ(s.pcm, input);

    const std::vector<uint8_t>& first = s.packets.at(0).data;
    // Nine bytes of Ogg mapping, four of "fLaC", a block header of four and 34 of STREAMINFO make
    // 51.
    ASSERT_EQ(first.size(), 51u);
    EXPECT_EQ(std::vector<uint8_t>(first.begin(), first.begin() + 7),
              (std::vector<uint8_t>{0x7F, 'F', 'L', 'A', 'C', 1, 0}));
    // The number of header packets that follow this one, high byte first.
    EXPECT_EQ(size_t(first[7] << 8 | first[8]), s.headerPackets - 1);
    EXPECT_EQ(std::string(first.begin() + 9, first.begin() + 13), "fLaC");
    // The top bit is the last-block flag and is masked out; the type of STREAMINFO is 0.
    EXPECT_EQ(first[13] & 0x7F, 0); // STREAMINFO
    // The further header blocks: the last one carries the last-block flag.
    for (size_t i = 1; i < s.headerPackets; ++i)
        EXPECT_EQ((s.packets[i].data[0] & 0x80) != 0, i + 1 == s.headerPackets);

    std::vector<int64_t> granules;
    size_t largest = 0;
    for (size_t i = s.headerPackets; i < s.packets.size(); ++i) {
        granules.push_back(s.packets[i].granule);
        largest = std::max(largest, s.packets[i].data.size());
    }
    // 20000 samples in blocks of 4096: four full ones reach 16384, and the last holds the
    // remaining 3616.
    EXPECT_EQ(granules, (std::vector<int64_t>{4096, 8192, 12288, 16384, 20000}));
    // A stereo block is 16384 bytes uncompressed, and noise at full level hardly shrinks.
    EXPECT_GT(largest, 12288u);
    // STREAMINFO holds the final values: largest frame and a real MD5.
    EXPECT_EQ(size_t(first[24] << 16 | first[25] << 8 | first[26]), largest);
    EXPECT_TRUE(std::any_of(first.begin() + 35, first.end(), [](uint8_t b) { return b != 0; }));

    // The packets from "fLaC" on are a native FLAC stream.
    std::vector<uint8_t> native(first.begin() + 9, first.end());
    for (size_t i = 1; i < s.packets.size(); ++i)
        native.insert(native.end(), s.packets[i].data.begin(), s.packets[i].data.end());
    const FlacDecode d(native, false);
    EXPECT_FALSE(d.errors);
    // The decoder computes the checksum from its own output, so this also covers the MD5 in the
    // header.
    EXPECT_TRUE(d.md5ok);
    EXPECT_EQ(to16(d.channels, d.bits), input);
}

// The order here is bits, level, block size, while the encoder's options take block size, level,
// bits. The test puts them in place by name.
struct FlacCase {
    unsigned bits;
    unsigned level;
    unsigned blockSize;
};

class FlacMono : public ::testing::TestWithParam<FlacCase> {};

TEST_P(FlacMono, LibflacReadsTheRecordingBackExactly)
{
    const FlacCase c = GetParam();
    const std::vector<int16_t> input = SignalGenerator::sweep(50, 3900, 1.3, 32767);
    RecordingWriter writer;
    writer.add(FlacStreamEncoder({c.blockSize, c.level, c.bits}).encode({input}));
    const EncodedStream& s = writer.stream(0);
    // Goes through the recording writer, so the Ogg pages are tested along with the FLAC packets.
    const FlacDecode d(writer.bytes(), true);
    EXPECT_FALSE(d.errors);
    EXPECT_TRUE(d.md5ok);
    EXPECT_EQ(d.bits, c.bits);
    // pcm must describe what is really stored. For 8 bits that is the quantised signal, and the
    // check below makes sure it does differ from the input.
    EXPECT_EQ(to16(d.channels, d.bits), s.pcm);
    if (c.bits == 8)
        EXPECT_NE(s.pcm[0], input); // quantised to the stored 8 bits
    else
        EXPECT_EQ(s.pcm[0], input);
    // The granule ends at the number of samples, here 10400, even when the last block is not full.
    EXPECT_EQ(s.packets.back().granule, static_cast<int64_t>(input.size()));
}

INSTANTIATE_TEST_SUITE_P(Settings, FlacMono,
                         ::testing::Values(FlacCase{16, 5, 4096}, FlacCase{16, 0, 1152}, FlacCase{8, 8, 4096},
                                           FlacCase{24, 5, 576}),
                         [](const auto& info) {
                             const FlacCase& c = info.param;
                             // Gives names such as "16bit_level5_block4096", which can be selected
                             // with a test filter.
                             return std::to_string(c.bits) + "bit_level" + std::to_string(c.level) + "_block" +
                                    std::to_string(c.blockSize);
                         });

TEST(FlacStreamEncoder, RejectsUnusableInput)
{
    // No channel at all, channels of unequal length and more than two channels are refused by
    // encode. The width of 12 bits is refused earlier, by the constructor.
    EXPECT_THROW(FlacStreamEncoder().encode({}), std::invalid_argument);
    EXPECT_THROW(FlacStreamEncoder().encode({{1, 2}, {1}}), std::invalid_argument);
    EXPECT_THROW(FlacStreamEncoder().encode({{1}, {1}, {1}}), std::invalid_argument);
    EXPECT_THROW(FlacStreamEncoder({.bitsPerSample = 12}), std::invalid_argument);
}

} // namespace
