// The floor export is measured against: a bare decode of an Ogg call
// recording to a WAV file in a few lines over the same libraries (libogg,
// libspeex, libFLAC) and a 256-entry mu-law table, with none of the
// player's machinery. Up to two voice legs, interleaved left and right;
// status and CDR streams are skipped.
//
//   decode-floor IN.ogg OUT.wav
//
// FLAC legs are read by libFLAC's own Ogg reader (one FLAC leg, the first);
// Speex and mu-law legs by libogg. The WAV is written a MiB at a time.

#include <FLAC/stream_decoder.h>
#include <ogg/ogg.h>
#include <speex/speex.h>
#include <speex/speex_header.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

namespace {

// One logical stream of the file, with its decoder state and the samples decoded so far. The kind
// stays Unknown until the first packet names the codec. The speex pointer is set only for a Speex
// leg, and bits is initialised alongside it, so cleanup can test that pointer for both.
struct Leg {
    enum Kind { Unknown, Speex, ULaw, Skip } kind = Unknown;
    ogg_stream_state os {};
    void* speex = nullptr;
    SpeexBits bits {};
    int frameSize = 160;
    int framesPerPacket = 1;
    // Packets still to be dropped after the Speex header before audio begins.
    int headersLeft = 0;
    std::vector<int16_t> pcm;
};

// Indexed by the raw mu-law byte; main fills it before any packet is decoded.
int16_t ulawTable[256];

// Each byte is complemented first, then split into sign, 3-bit exponent and 4-bit mantissa. The
// bias 0x84 goes in before the shift and comes out after it. Byte 0x00 gives u = 0xff, t = 252 <<
// 7 = 32256 and so -32124; byte 0xff gives 0.
void makeULawTable()
{
    for (int i = 0; i < 256; ++i) {
        const int u = ~i & 0xff;
        int t = ((u & 0x0f) << 3) + 0x84;
        t <<= (u & 0x70) >> 4;
        ulawTable[i] = int16_t((u & 0x80) ? 0x84 - t : t - 0x84);
    }
}

// The first packet of a leg only settles its kind and yields no samples; later ones append to pcm,
// or are ignored when the leg is Skip.
void decodePacket(Leg& leg, const ogg_packet& p)
{
    if (leg.kind == Leg::Unknown) {
        if (p.bytes >= 8 && std::memcmp(p.packet, "Speex   ", 8) == 0) {
            // The header is allocated by libspeex, so the unique_ptr returns it through
            // speex_header_free on either path.
            std::unique_ptr<SpeexHeader, void (*)(void*)> h(
                speex_packet_to_header(reinterpret_cast<char*>(p.packet), int(p.bytes)), speex_header_free);
            if (!h) {
                leg.kind = Leg::Skip;
                return;
            }
            leg.kind = Leg::Speex;
            leg.speex = speex_decoder_init(speex_lib_get_mode(h->mode));
            speex_decoder_ctl(leg.speex, SPEEX_GET_FRAME_SIZE, &leg.frameSize);
            leg.framesPerPacket = h->frames_per_packet > 0 ? h->frames_per_packet : 1;
            // One comment packet follows the header, then the extra headers: with extra_headers =
            // 0 a single packet is dropped.
            leg.headersLeft = 1 + h->extra_headers;
            speex_bits_init(&leg.bits);
        } else if (p.bytes >= 4 && std::memcmp(p.packet, "ulaw", 4) == 0) {
            leg.kind = Leg::ULaw;
        } else {
            leg.kind = Leg::Skip;
        }
        return;
    }
    if (leg.kind == Leg::ULaw) {
        // One byte is one sample, so the leg grows by exactly the packet's length.
        const size_t at = leg.pcm.size();
        leg.pcm.resize(at + size_t(p.bytes));
        for (long i = 0; i < p.bytes; ++i)
            leg.pcm[at + size_t(i)] = ulawTable[p.packet[i]];
    } else if (leg.kind == Leg::Speex) {
        if (leg.headersLeft > 0) {
            --leg.headersLeft;
            return;
        }
        speex_bits_read_from(&leg.bits, reinterpret_cast<char*>(p.packet), int(p.bytes));
        // A packet may hold several frames, read one after another from the same bits. Room is
        // made before each decode; a non-zero result (end of the bits or corrupt data) takes that
        // room back and ends the packet.
        for (int f = 0; f < leg.framesPerPacket; ++f) {
            const size_t at = leg.pcm.size();
            leg.pcm.resize(at + size_t(leg.frameSize));
            if (speex_decode_int(leg.speex, &leg.bits, leg.pcm.data() + at) != 0) {
                leg.pcm.resize(at);
                break;
            }
        }
    }
}

// Feeds the file through libogg: bytes to pages, pages to the stream of their serial number,
// streams to packets. Returns at most two voice legs, in the order they first appear in the file.
std::vector<std::vector<int16_t>> oggLegs(FILE* in)
{
    ogg_sync_state oy;
    ogg_sync_init(&oy);
    std::map<int, Leg> legs;
    // The map sorts by serial number, which says nothing of position in the file, so the order of
    // appearance is kept apart.
    std::vector<int> order;
    for (;;) {
        char* buf = ogg_sync_buffer(&oy, 1 << 16);
        const size_t n = std::fread(buf, 1, 1 << 16, in);
        ogg_sync_wrote(&oy, long(n));
        ogg_page og;
        while (ogg_sync_pageout(&oy, &og) == 1) {
            const int serial = ogg_page_serialno(&og);
            auto [it, added] = legs.try_emplace(serial);
            if (added) {
                ogg_stream_init(&it->second.os, serial);
                order.push_back(serial);
            }
            ogg_stream_pagein(&it->second.os, &og);
            ogg_packet op;
            while (ogg_stream_packetout(&it->second.os, &op) == 1)
                decodePacket(it->second, op);
        }
        // Tested only after the page loop, so that pages still buffered are taken out at the end
        // of the file too.
        if (n == 0)
            break;
    }
    std::vector<std::vector<int16_t>> out;
    for (int serial : order) {
        Leg& leg = legs[serial];
        // A voice leg beyond the second is left out of the result, but its decoder and stream
        // state are still freed below.
        if ((leg.kind == Leg::Speex || leg.kind == Leg::ULaw) && out.size() < 2)
            out.push_back(std::move(leg.pcm));
        if (leg.speex) {
            speex_decoder_destroy(leg.speex);
            speex_bits_destroy(&leg.bits);
        }
        ogg_stream_clear(&leg.os);
    }
    ogg_sync_clear(&oy);
    return out;
}

// libFLAC hands over one block per channel, not interleaved; the first two channels become the
// legs. They are created with the first frame, so a stream without frames leaves the list empty.
FLAC__StreamDecoderWriteStatus flacWrite(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                         const FLAC__int32* const buffer[], void* data)
{
    auto& legs = *static_cast<std::vector<std::vector<int16_t>>*>(data);
    const unsigned channels = std::min(2u, frame->header.channels);
    if (legs.size() < channels)
        legs.resize(channels);
    for (unsigned c = 0; c < channels; ++c)
        for (unsigned i = 0; i < frame->header.blocksize; ++i)
            legs[c].push_back(int16_t(buffer[c][i]));
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

// libFLAC refuses to initialise without an error callback; doing nothing here lets decoding carry
// on past an error.
void flacError(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) { }

// Opens the file by its path, independently of main's handle. When initialisation fails the result
// is empty, which main reports as no voice leg.
std::vector<std::vector<int16_t>> flacLegs(const char* path)
{
    std::vector<std::vector<int16_t>> legs;
    FLAC__StreamDecoder* d = FLAC__stream_decoder_new();
    if (FLAC__stream_decoder_init_ogg_file(d, path, flacWrite, nullptr, flacError, &legs)
        == FLAC__STREAM_DECODER_INIT_STATUS_OK)
        FLAC__stream_decoder_process_until_end_of_stream(d);
    FLAC__stream_decoder_delete(d);
    return legs;
}

bool isFlac(FILE* in)
{
    // The first page of an Ogg FLAC leg starts "\x7fFLAC"; a status or CDR
    // stream may come first, so the first few pages are looked at.
    char head[4096];
    const size_t n = std::fread(head, 1, sizeof head, in);
    // oggLegs reads from the same handle and needs it back at the first byte.
    std::rewind(in);
    // Written as i + 5 <= n so that a file shorter than five bytes skips the loop instead of
    // wrapping below zero.
    for (size_t i = 0; i + 5 <= n; ++i)
        if (std::memcmp(head + i, "\x7f" "FLAC", 5) == 0)
            return true;
    return false;
}

// Appends the low bytes of v, least significant first, as WAV requires: 8000 in 4 bytes becomes 40
// 1f 00 00 in hex.
void put(std::vector<char>& out, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(char((v >> (8 * i)) & 0xff));
}

bool writeWav(const char* path, const std::vector<std::vector<int16_t>>& legs)
{
    FILE* out = std::fopen(path, "wb");
    if (!out)
        return false;
    const size_t channels = legs.size();
    // The longest leg sets the length of the file; shorter ones are padded with silence.
    size_t frames = 0;
    for (const auto& l : legs)
        frames = std::max(frames, l.size());
    std::vector<char> header;
    header.insert(header.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size leaves out its own first 8 bytes: 44 header bytes less 8 are 36, plus the
    // samples.
    put(header, uint32_t(36 + frames * channels * 2), 4);
    header.insert(header.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put(header, 16, 4);
    put(header, 1, 2);
    put(header, uint32_t(channels), 2);
    put(header, 8000, 4);
    put(header, uint32_t(8000 * channels * 2), 4);
    put(header, uint32_t(channels * 2), 2);
    put(header, 16, 2);
    header.insert(header.end(), {'d', 'a', 't', 'a'});
    put(header, uint32_t(frames * channels * 2), 4);
    std::fwrite(header.data(), 1, header.size(), out);
    std::vector<int16_t> block(1 << 19);
    // The block holds 524288 samples, so two legs give 262144 frames a round; the max keeps an
    // empty list from dividing by zero.
    const size_t blockFrames = block.size() / std::max<size_t>(1, channels);
    for (size_t at = 0; at < frames; at += blockFrames) {
        const size_t n = std::min(blockFrames, frames - at);
        for (size_t f = 0; f < n; ++f)
            for (size_t c = 0; c < channels; ++c)
                block[f * channels + c] = at + f < legs[c].size() ? legs[c][at + f] : 0;
        std::fwrite(block.data(), 2, n * channels, out);
    }
    // Closing flushes what stdio still buffers, so a failure at that point counts as a failed
    // write.
    return std::fclose(out) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: decode-floor IN.ogg OUT.wav\n");
        return 2;
    }
    FILE* in = std::fopen(argv[1], "rb");
    if (!in) {
        std::perror(argv[1]);
        return 1;
    }
    makeULawTable();
    std::vector<std::vector<int16_t>> legs;
    if (isFlac(in)) {
        legs = flacLegs(argv[1]);
    } else {
        legs = oggLegs(in);
    }
    std::fclose(in);
    // Exit code 1 covers input and output failures; 2 is kept for wrong usage.
    if (legs.empty()) {
        std::fprintf(stderr, "%s: no voice leg\n", argv[1]);
        return 1;
    }
    return writeWav(argv[2], legs) ? 0 : 1;
}
