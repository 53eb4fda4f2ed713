/*
 * Encodes 16-bit PCM with libFLAC and repackages the native stream as Ogg FLAC packets. encode()
 * gives libFLAC a Collector, which onWrite() fills with metadata bytes and audio frames and
 * onMetadata() with the closing STREAMINFO values. Packets are built only after the encoder has
 * finished, because those values and the last frame arrive at that point. The metadata is then
 * split into blocks, the STREAMINFO body is replaced through writeStreamInfo(), and the frames
 * follow with a running sample count as granule.
 */
#include "tools/FlacStreamEncoder.h"

#include <FLAC/stream_encoder.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace rec {

namespace {

constexpr size_t kStreamInfoBlock = 4 + 34;
constexpr uint8_t kMappingPrefix[] = {0x7F, 'F', 'L', 'A', 'C', 1, 0};

// Collects what libFLAC writes. Metadata is gathered as one byte string and
// split by its block headers afterwards, so it does not matter how libFLAC
// cuts its writes; each audio frame is written by one call.
struct Collector {
    std::vector<uint8_t> metadata;
    std::vector<std::vector<uint8_t>> frames;
    // Parallel to frames: entry i is the number of samples per channel in frame i, from which
    // encode() sums the granules.
    std::vector<uint32_t> frameSamples;
    FLAC__StreamMetadata_StreamInfo finalInfo{};
    // Stays false until STREAMINFO has been reported; encode() refuses the result without it.
    bool haveFinalInfo = false;
    bool badWrite = false;
};

// libFLAC passes samples == 0 for metadata and the frame's sample count for audio, which tells the
// two apart. Metadata after the first frame is refused, because header packets have to precede all
// audio. The sync test masks out the lowest bit of the second byte, the blocking strategy, so both
// F8 and F9 pass. badWrite records the refusal for encode() to check.
FLAC__StreamEncoderWriteStatus onWrite(const FLAC__StreamEncoder*, const FLAC__byte buffer[], size_t bytes,
                                       uint32_t samples, uint32_t, void* client)
{
    auto* c = static_cast<Collector*>(client);
    if (samples == 0) {
        if (!c->frames.empty()) {
            c->badWrite = true;
            return FLAC__STREAM_ENCODER_WRITE_STATUS_FATAL_ERROR;
        }
        c->metadata.insert(c->metadata.end(), buffer, buffer + bytes);
    } else {
        // A frame starts with the 14-bit sync code 0x3FFE.
        if (bytes < 2 || buffer[0] != 0xFF || (buffer[1] & 0xFE) != 0xF8) {
            c->badWrite = true;
            return FLAC__STREAM_ENCODER_WRITE_STATUS_FATAL_ERROR;
        }
        c->frames.emplace_back(buffer, buffer + bytes);
        c->frameSamples.push_back(samples);
    }
    return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
}

void onMetadata(const FLAC__StreamEncoder*, const FLAC__StreamMetadata* metadata, void* client)
{
    auto* c = static_cast<Collector*>(client);
    if (metadata->type == FLAC__METADATA_TYPE_STREAMINFO) {
        // Copied by value, so encode() can use it after the callback has returned.
        c->finalInfo = metadata->data.stream_info;
        c->haveFinalInfo = true;
    }
}

// The 34-byte STREAMINFO body. Without a seek callback libFLAC cannot go
// back to fill in the MD5 and frame sizes, so the block is rebuilt from the
// final values it reports at the end.
void writeStreamInfo(uint8_t* out, const FLAC__StreamMetadata_StreamInfo& si)
{
    // Writes big-endian, filling from the last byte backwards: 4096 in 2 bytes becomes 10 00.
    auto put = [&](int at, uint64_t value, int bytes) {
        for (int i = bytes - 1; i >= 0; --i, value >>= 8)
            out[at + i] = static_cast<uint8_t>(value);
    };
    put(0, si.min_blocksize, 2);
    put(2, si.max_blocksize, 2);
    put(4, si.min_framesize, 3);
    put(7, si.max_framesize, 3);
    // 20 bits rate, 3 bits channels - 1, 5 bits bits - 1, 36 bits total samples.
    const uint64_t packed = (static_cast<uint64_t>(si.sample_rate) << 44) |
                            (static_cast<uint64_t>(si.channels - 1) << 41) |
                            (static_cast<uint64_t>(si.bits_per_sample - 1) << 36) |
                            (si.total_samples & 0xFFFFFFFFFull);
    // For 8000 Hz, mono, 16 bits the eight bytes begin 01 F4 00 F, and the remaining nine hex
    // digits are the sample count. The mask keeps a larger count from spilling into the bit depth.
    put(10, packed, 8);
    std::memcpy(out + 18, si.md5sum, 16);
}

struct EncoderDeleter {
    void operator()(FLAC__StreamEncoder* e) const { FLAC__stream_encoder_delete(e); }
};

} // namespace

FlacStreamEncoder::FlacStreamEncoder() : FlacStreamEncoder(Options{}) {}

FlacStreamEncoder::FlacStreamEncoder(Options options) : options_(options)
{
    // 65535 is also the most that the 16-bit block size fields of STREAMINFO can hold.
    if (options_.blockSize < 16 || options_.blockSize > 65535)
        throw std::invalid_argument("FLAC block size must be 16..65535");
    if (options_.compressionLevel > 8)
        throw std::invalid_argument("FLAC compression level must be 0..8");
    if (options_.bitsPerSample != 8 && options_.bitsPerSample != 16 && options_.bitsPerSample != 24)
        throw std::invalid_argument("FLAC bits per sample must be 8, 16 or 24");
}

EncodedStream FlacStreamEncoder::encode(std::vector<std::vector<int16_t>> channels) const
{
    if (channels.empty() || channels.size() > 2)
        throw std::invalid_argument("FLAC legs have one or two channels");
    const size_t frames = channels[0].size();
    for (const auto& ch : channels)
        if (ch.size() != frames)
            throw std::invalid_argument("FLAC channels differ in length");
    const unsigned nch = static_cast<unsigned>(channels.size());

    std::unique_ptr<FLAC__StreamEncoder, EncoderDeleter> encoder(FLAC__stream_encoder_new());
    if (!encoder)
        throw std::runtime_error("cannot create a FLAC encoder");
    FLAC__StreamEncoder* e = encoder.get();
    // The compression level sets the block size too, so it goes first.
    FLAC__stream_encoder_set_compression_level(e, options_.compressionLevel);
    FLAC__stream_encoder_set_channels(e, nch);
    FLAC__stream_encoder_set_bits_per_sample(e, options_.bitsPerSample);
    FLAC__stream_encoder_set_sample_rate(e, 8000);
    FLAC__stream_encoder_set_blocksize(e, options_.blockSize);
    FLAC__stream_encoder_set_total_samples_estimate(e, frames);
    // With the subset on, libFLAC would refuse block sizes above 4608 at this sample rate,
    // although the constructor admits up to 65535.
    FLAC__stream_encoder_set_streamable_subset(e, false);

    Collector c;
    // The null pointers are the seek and tell callbacks. Init already writes metadata through
    // onWrite(), so the Collector has to exist before this call.
    if (FLAC__stream_encoder_init_stream(e, onWrite, nullptr, nullptr, onMetadata, &c) !=
        FLAC__STREAM_ENCODER_INIT_STATUS_OK)
        throw std::runtime_error(std::string("FLAC encoder init failed: ") +
                                 FLAC__stream_encoder_get_resolved_state_string(e));

    // What the stream stores, and what decoding scaled back to 16 bits gives.
    const int bits = static_cast<int>(options_.bitsPerSample);
    // 1000 is stored as 256000 at 24 bits and as 3 at 8 bits. Multiplying avoids left-shifting a
    // negative sample.
    auto stored = [bits](int16_t s) -> FLAC__int32 {
        return bits == 16 ? s : bits == 24 ? s * 256 : s >> 8;
    };
    // Samples per channel handed over at a time. It does not affect the frames, which libFLAC cuts
    // by its own block size.
    constexpr size_t chunk = 8192;
    std::vector<FLAC__int32> interleaved(chunk * nch);
    for (size_t at = 0; at < frames; at += chunk) {
        const size_t n = std::min(chunk, frames - at);
        for (size_t i = 0; i < n; ++i)
            for (unsigned ch = 0; ch < nch; ++ch)
                interleaved[i * nch + ch] = stored(channels[ch][at + i]);
        // The count is per channel, so n and not n * nch.
        if (!FLAC__stream_encoder_process_interleaved(e, interleaved.data(), static_cast<uint32_t>(n)))
            throw std::runtime_error(std::string("FLAC encoding failed: ") +
                                     FLAC__stream_encoder_get_resolved_state_string(e));
    }
    // Finishing encodes the last, possibly short, block and reports the final STREAMINFO, so the
    // Collector can be judged only after it.
    if (!FLAC__stream_encoder_finish(e) || c.badWrite || !c.haveFinalInfo)
        throw std::runtime_error("FLAC encoder did not finish its stream");
    // Mirrors the loss in stored(): 1000 becomes 768 and -1 becomes -256.
    if (bits == 8)
        for (auto& ch : channels)
            for (int16_t& s : ch)
                s = static_cast<int16_t>((s >> 8) * 256);

    // Split "fLaC" + metadata blocks by their headers.
    const std::vector<uint8_t>& m = c.metadata;
    // The mask drops the last-block flag, leaving block type 0, STREAMINFO. The size test also
    // guarantees that the loop below finds at least one block.
    if (m.size() < 4 + kStreamInfoBlock || std::memcmp(m.data(), "fLaC", 4) != 0 || (m[4] & 0x7F) != 0)
        throw std::runtime_error("FLAC encoder wrote no STREAMINFO");
    std::vector<std::pair<size_t, size_t>> blocks; // offset, size including header
    for (size_t at = 4; at < m.size();) {
        if (at + 4 > m.size())
            throw std::runtime_error("FLAC metadata cut short");
        // The 24-bit length leaves out the block header, hence the 4: STREAMINFO's 34 gives 38.
        const size_t size = 4 + ((size_t{m[at + 1]} << 16) | (size_t{m[at + 2]} << 8) | m[at + 3]);
        if (at + size > m.size())
            throw std::runtime_error("FLAC metadata cut short");
        blocks.emplace_back(at, size);
        at += size;
    }

    EncodedStream s;
    s.kind = "flac";
    // One packet per block, since STREAMINFO travels inside packet 0.
    s.headerPackets = blocks.size();
    Packet first;
    const size_t further = blocks.size() - 1;
    first.data.resize(sizeof kMappingPrefix + 2 + 4 + kStreamInfoBlock);
    uint8_t* d = first.data.data();
    std::memcpy(d, kMappingPrefix, sizeof kMappingPrefix);
    d[7] = static_cast<uint8_t>(further >> 8);
    d[8] = static_cast<uint8_t>(further & 0xFF);
    // Takes over "fLaC", the block header with its last-block flag, and the provisional body.
    std::memcpy(d + 9, m.data(), 4 + kStreamInfoBlock);
    // Overwrites only the body, bytes 17 to 50 of the packet.
    writeStreamInfo(d + 9 + 4 + 4, c.finalInfo);
    s.packets.push_back(std::move(first));
    for (size_t b = 1; b < blocks.size(); ++b)
        s.packets.push_back({std::vector<uint8_t>(m.begin() + static_cast<long>(blocks[b].first),
                                                  m.begin() + static_cast<long>(blocks[b].first + blocks[b].second)),
                             0});
    int64_t granule = 0;
    s.packets.reserve(s.packets.size() + c.frames.size());
    for (size_t f = 0; f < c.frames.size(); ++f) {
        // 10000 samples in blocks of 4096 give granules 4096, 8192 and 10000.
        granule += c.frameSamples[f];
        s.packets.push_back({std::move(c.frames[f]), granule});
    }
    s.pcm = std::move(channels);
    return s;
}

} // namespace rec
