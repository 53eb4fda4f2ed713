/*
 * Turns 8000 Hz mono PCM into the packets of an Ogg Speex stream. The constructor checks the
 * options once, so encoding can rely on their ranges. Encoding sets up one libspeex encoder, emits
 * the header packets, pads the PCM to whole packets and then encodes it in order. The encoder
 * carries state from frame to frame, so frames must not be skipped or reordered. The padded PCM is
 * returned along with the packets.
 */
#include "tools/SpeexStreamEncoder.h"

#include <speex/speex.h>
#include <speex/speex_header.h>

#include <memory>
#include <stdexcept>

namespace rec {

namespace {

// Shifting writes the low byte first whatever the host's byte order: 0x0102 becomes 02 01 00 00.
void putLe32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void putText(std::vector<uint8_t>& out, const std::string& text)
{
    putLe32(out, static_cast<uint32_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}

// Lets unique_ptr release the encoder on every way out, exceptions included.
struct EncoderDeleter {
    void operator()(void* state) const { speex_encoder_destroy(state); }
};

// Owns the buffer inside SpeexBits. Copying is deleted because two copies would free the same
// buffer.
struct Bits {
    Bits() { speex_bits_init(&bits); }
    ~Bits() { speex_bits_destroy(&bits); }
    Bits(const Bits&) = delete;
    Bits& operator=(const Bits&) = delete;
    SpeexBits bits;
};

} // namespace

SpeexStreamEncoder::SpeexStreamEncoder() : SpeexStreamEncoder(Options{}) {}

SpeexStreamEncoder::SpeexStreamEncoder(Options options) : options_(std::move(options))
{
    if (options_.quality < 0 || options_.quality > 10)
        throw std::invalid_argument("Speex quality must be 0..10");
    if (options_.complexity < 1 || options_.complexity > 10)
        throw std::invalid_argument("Speex complexity must be 1..10");
    if (options_.framesPerPacket < 1 || options_.framesPerPacket > 10)
        throw std::invalid_argument("Speex frames per packet must be 1..10");
    if (options_.extraHeaders < 0 || options_.extraHeaders > 16)
        throw std::invalid_argument("Speex extra headers must be 0..16");
}

EncodedStream SpeexStreamEncoder::encode(std::vector<int16_t> pcm) const
{
    const SpeexMode* mode = speex_lib_get_mode(SPEEX_MODEID_NB);
    std::unique_ptr<void, EncoderDeleter> encoder(speex_encoder_init(mode));
    if (!encoder)
        throw std::runtime_error("cannot create a Speex encoder");
    int value = options_.quality;
    speex_encoder_ctl(encoder.get(), SPEEX_SET_QUALITY, &value);
    value = options_.complexity;
    speex_encoder_ctl(encoder.get(), SPEEX_SET_COMPLEXITY, &value);
    int frameSize = 0;
    speex_encoder_ctl(encoder.get(), SPEEX_GET_FRAME_SIZE, &frameSize);
    // The slicing below steps through the PCM by kFrameSize, so another frame size would feed the
    // encoder wrong blocks.
    if (frameSize != kFrameSize)
        throw std::runtime_error("unexpected Speex narrowband frame size");

    EncodedStream s;
    s.kind = "speex";
    // Must match the packets pushed before the audio: header, comment and the extra ones.
    s.headerPackets = 2 + static_cast<size_t>(options_.extraHeaders);

    SpeexHeader header;
    speex_init_header(&header, 8000, 1, mode);
    // speex_init_header fills in the whole struct, so these fields can only be set after it.
    header.frames_per_packet = options_.framesPerPacket;
    header.extra_headers = options_.extraHeaders;
    header.vbr = 0;
    int headerSize = 0;
    char* headerBytes = speex_header_to_packet(&header, &headerSize);
    if (!headerBytes)
        throw std::runtime_error("cannot build the Speex header");
    // The bytes are copied here because libspeex owns its buffer, which is freed next.
    s.packets.push_back({std::vector<uint8_t>(headerBytes, headerBytes + headerSize), 0});
    speex_header_free(headerBytes);

    Packet comment;
    putText(comment.data, options_.vendor);
    putLe32(comment.data, static_cast<uint32_t>(options_.comments.size()));
    for (const std::string& c : options_.comments)
        putText(comment.data, c);
    s.packets.push_back(std::move(comment));

    for (int i = 1; i <= options_.extraHeaders; ++i) {
        const std::string text = "extra header " + std::to_string(i);
        s.packets.push_back({std::vector<uint8_t>(text.begin(), text.end()), 0});
    }

    const size_t packetSamples = static_cast<size_t>(kFrameSize) * options_.framesPerPacket;
    // Rounds up to whole packets: with 160 samples per packet, 161 samples become 320. Empty PCM
    // stays empty and gives header packets only.
    pcm.resize((pcm.size() + packetSamples - 1) / packetSamples * packetSamples, 0);
    s.packets.reserve(s.packets.size() + pcm.size() / packetSamples);

    Bits bits;
    // speex_encode_int may scale its input in place.
    std::vector<spx_int16_t> frame(kFrameSize);
    std::vector<char> out(4096);
    for (size_t at = 0; at < pcm.size(); at += packetSamples) {
        // Each packet starts with an empty bit buffer, while the encoder's own state runs on.
        speex_bits_reset(&bits.bits);
        for (int f = 0; f < options_.framesPerPacket; ++f) {
            const int16_t* src = pcm.data() + at + static_cast<size_t>(f) * kFrameSize;
            frame.assign(src, src + kFrameSize);
            speex_encode_int(encoder.get(), frame.data(), &bits.bits);
        }
        speex_bits_insert_terminator(&bits.bits);
        const int n = speex_bits_write(&bits.bits, out.data(), static_cast<int>(out.size()));
        Packet p;
        p.data.assign(out.data(), out.data() + n);
        // Counts samples through the end of this packet, so at 160 samples per packet the first
        // has 160, not 0.
        p.granule = static_cast<int64_t>(at + packetSamples);
        s.packets.push_back(std::move(p));
    }
    s.pcm.push_back(std::move(pcm));
    return s;
}

} // namespace rec
