#pragma once

// Small streams built at test time with the codec libraries themselves:
// Ogg pages, Speex packets and FLAC packets, and the libraries' own
// decoding of them to compare against.

#include <FLAC++/encoder.h>
#include <ogg/ogg.h>
#include <speex/speex.h>
#include <speex/speex_header.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace fgtest {

using Bytes = std::vector<uint8_t>;

inline Bytes bytesOf(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

// Writes logical streams into one byte string, a page per call unless told
// to let libogg gather packets.
class OggWriter {
public:
    ~OggWriter()
    {
        for (auto& s : streams_)
            ogg_stream_clear(&s.state);
    }

    // Adds a packet to stream `serial` (started on first use) and, with
    // `flush`, writes everything pending of that stream as pages.
    void packet(int serial, const Bytes& data, int64_t granule, bool eos = false, bool flush = true)
    {
        Stream& s = stream(serial);
        ogg_packet op {};
        op.packet = const_cast<unsigned char*>(data.data());
        op.bytes = static_cast<long>(data.size());
        op.b_o_s = s.packets == 0;
        op.e_o_s = eos;
        op.granulepos = granule;
        op.packetno = s.packets++;
        ogg_stream_packetin(&s.state, &op);
        if (flush)
            this->flush(serial);
    }

    void flush(int serial)
    {
        ogg_page page;
        while (ogg_stream_flush(&stream(serial).state, &page)) {
            Bytes p(page.header, page.header + page.header_len);
            p.insert(p.end(), page.body, page.body + page.body_len);
            pages.push_back(p);
        }
    }

    // Every page written so far, in order.
    Bytes bytes() const
    {
        Bytes out;
        for (const auto& p : pages)
            out.insert(out.end(), p.begin(), p.end());
        return out;
    }

    std::vector<Bytes> pages;

private:
    struct Stream {
        int serial;
        ogg_stream_state state;
        int64_t packets = 0;
    };
    Stream& stream(int serial)
    {
        for (auto& s : streams_)
            if (s.serial == serial)
                return s;
        streams_.push_back(Stream {serial, {}, 0});
        ogg_stream_init(&streams_.back().state, serial);
        return streams_.back();
    }
    std::vector<Stream> streams_;
};

// A voice-like test signal: two tones and a little noise.
inline std::vector<int16_t> testSignal(size_t count, double amplitude = 8000.0, unsigned seed = 1)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> noise(-200.0, 200.0);
    std::vector<int16_t> out(count);
    for (size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / 8000.0;
        out[i] = static_cast<int16_t>(amplitude * (0.6 * std::sin(2 * M_PI * 440 * t) + 0.3 * std::sin(2 * M_PI * 1250 * t))
                                      + noise(rng));
    }
    return out;
}

struct SpeexStream {
    Bytes header;
    Bytes comment;
    std::vector<Bytes> audio;
};

// Speex of `mode` (0 narrowband at 8000 Hz, 1 wideband at 16000, 2
// ultra-wideband at 32000): the standard header, a comment packet and
// `framesPerPacket` frames per audio packet.
inline SpeexStream encodeSpeex(const std::vector<int16_t>& pcm, int framesPerPacket = 1, int extraHeaders = 0,
                               int mode = 0)
{
    SpeexStream out;
    SpeexHeader header;
    const SpeexMode* speexMode = speex_lib_get_mode(mode);
    speex_init_header(&header, 8000 << mode, 1, speexMode);
    header.frames_per_packet = framesPerPacket;
    header.extra_headers = extraHeaders;
    int size = 0;
    char* packet = speex_header_to_packet(&header, &size);
    out.header.assign(packet, packet + size);
    speex_header_free(packet);

    const std::string vendor = "test encoder";
    const std::string tag = "TITLE=call";
    auto le32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out.comment.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    le32(static_cast<uint32_t>(vendor.size()));
    out.comment.insert(out.comment.end(), vendor.begin(), vendor.end());
    le32(1);
    le32(static_cast<uint32_t>(tag.size()));
    out.comment.insert(out.comment.end(), tag.begin(), tag.end());

    void* enc = speex_encoder_init(speexMode);
    int quality = 8;
    speex_encoder_ctl(enc, SPEEX_SET_QUALITY, &quality);
    int frameSize = 0;
    speex_encoder_ctl(enc, SPEEX_GET_FRAME_SIZE, &frameSize);
    SpeexBits bits;
    speex_bits_init(&bits);
    std::vector<int16_t> frame(static_cast<size_t>(frameSize));
    const size_t frames = pcm.size() / static_cast<size_t>(frameSize);
    for (size_t f = 0; f < frames;) {
        speex_bits_reset(&bits);
        for (int k = 0; k < framesPerPacket && f < frames; ++k, ++f) {
            std::memcpy(frame.data(), pcm.data() + f * frameSize, frameSize * sizeof(int16_t));
            speex_encode_int(enc, frame.data(), &bits);
        }
        speex_bits_insert_terminator(&bits);
        char buffer[2000];
        const int n = speex_bits_write(&bits, buffer, sizeof buffer);
        out.audio.emplace_back(buffer, buffer + n);
    }
    speex_bits_destroy(&bits);
    speex_encoder_destroy(enc);
    return out;
}

// What libspeex makes of the audio packets on its own.
// Samples by which the narrowband decoder's output lags the encoder's input.
inline size_t speexDecoderDelay()
{
    void* dec = speex_decoder_init(&speex_nb_mode);
    spx_int32_t delay = 0;
    speex_decoder_ctl(dec, SPEEX_GET_LOOKAHEAD, &delay);
    speex_decoder_destroy(dec);
    return static_cast<size_t>(delay);
}

// libspeex's narrowband decoding of the packets, lined up with the encoder's
// input: the decoder's delay is left out at the front and made up for in
// silence at the end.
inline std::vector<int16_t> referenceSpeexDecode(const std::vector<Bytes>& audio, int framesPerPacket)
{
    void* dec = speex_decoder_init(&speex_nb_mode);
    int frameSize = 0;
    speex_decoder_ctl(dec, SPEEX_GET_FRAME_SIZE, &frameSize);
    SpeexBits bits;
    speex_bits_init(&bits);
    std::vector<int16_t> out;
    std::vector<int16_t> frame(static_cast<size_t>(frameSize));
    for (const Bytes& p : audio) {
        speex_bits_read_from(&bits, reinterpret_cast<const char*>(p.data()), static_cast<int>(p.size()));
        for (int k = 0; k < framesPerPacket; ++k) {
            if (speex_decode_int(dec, &bits, frame.data()) != 0)
                break;
            out.insert(out.end(), frame.begin(), frame.end());
        }
    }
    speex_bits_destroy(&bits);
    speex_decoder_destroy(dec);
    if (out.empty())
        return out;
    const size_t delay = std::min(out.size(), speexDecoderDelay());
    out.erase(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(delay));
    out.insert(out.end(), delay, 0);
    return out;
}

struct FlacPacket {
    Bytes data;
    uint64_t firstSample = 0; // frames only
    bool frame = false;
};

// FLAC packets laid out as in an Ogg FLAC stream: the first one carries
// the mapping prefix, "fLaC" and the stream information; then one packet
// per metadata block and one per frame.
class FlacPacketizer : public FLAC::Encoder::Stream {
public:
    // `channels` holds one vector per channel, all of the same length, in
    // the range of `bitsPerSample`.
    static std::vector<FlacPacket> encode(const std::vector<std::vector<int32_t>>& channels, unsigned bitsPerSample,
                                          unsigned blockSize = 4096, unsigned sampleRate = 8000)
    {
        FlacPacketizer e;
        e.set_channels(static_cast<unsigned>(channels.size()));
        e.set_bits_per_sample(bitsPerSample);
        e.set_sample_rate(sampleRate);
        e.set_compression_level(5); // before the block size, which it presets
        e.set_blocksize(blockSize);
        if (e.init() != FLAC__STREAM_ENCODER_INIT_STATUS_OK)
            throw std::runtime_error("FLAC encoder init failed");
        const size_t n = channels.front().size();
        std::vector<int32_t> interleaved;
        interleaved.reserve(n * channels.size());
        for (size_t i = 0; i < n; ++i)
            for (const auto& c : channels)
                interleaved.push_back(c[i]);
        e.process_interleaved(interleaved.data(), static_cast<unsigned>(n));
        e.finish();
        // The encoder writes the signature and the stream information
        // separately; the mapping puts them in one packet behind its prefix.
        std::vector<FlacPacket> out;
        FlacPacket first;
        first.data = {0x7F, 'F', 'L', 'A', 'C', 1, 0, 0, 0};
        size_t i = 0;
        for (; i < e.packets_.size() && !e.packets_[i].frame && i < 2; ++i)
            first.data.insert(first.data.end(), e.packets_[i].data.begin(), e.packets_[i].data.end());
        out.push_back(first);
        out.insert(out.end(), e.packets_.begin() + static_cast<long>(i), e.packets_.end());
        return out;
    }

protected:
    FLAC__StreamEncoderWriteStatus write_callback(const FLAC__byte buffer[], size_t bytes, uint32_t samples,
                                                  uint32_t currentFrame) override
    {
        FlacPacket p;
        p.data.assign(buffer, buffer + bytes);
        p.frame = samples > 0;
        if (p.frame) {
            p.firstSample = sampleCount_;
            sampleCount_ += samples;
        }
        (void)currentFrame;
        // The encoder rewrites the stream information at the end through a
        // seek; without a seek callback it does not, and every write is new.
        packets_.push_back(std::move(p));
        return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
    }

private:
    std::vector<FlacPacket> packets_;
    uint64_t sampleCount_ = 0;
};

// A signal in the range of `bits`.
inline std::vector<int32_t> flacSignal(size_t count, unsigned bits, unsigned seed, bool noisy = false)
{
    std::mt19937 rng(seed);
    const double full = std::ldexp(1.0, static_cast<int>(bits) - 1) - 1;
    std::uniform_real_distribution<double> noise(-full, full);
    std::vector<int32_t> out(count);
    for (size_t i = 0; i < count; ++i) {
        const double v = noisy ? noise(rng) : 0.7 * full * std::sin(2 * M_PI * (300 + 100 * seed) * i / 8000.0);
        out[i] = static_cast<int32_t>(std::lround(v));
    }
    return out;
}

} // namespace fgtest
