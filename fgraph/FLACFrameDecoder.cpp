#include "FLACFrameDecoder.h"

#include <algorithm>
#include <climits>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace fg {

FLACFrames::Frame FLACFrames::Frame::of(const FLAC__FrameHeader& h)
{
    const uint64_t first = h.number_type == FLAC__FRAME_NUMBER_TYPE_SAMPLE_NUMBER
        ? h.number.sample_number
        : uint64_t(h.number.frame_number) * h.blocksize;
    Frame f;
    f.start = static_cast<int64_t>(std::min<uint64_t>(first, INT64_MAX / 2));
    f.blockSize = h.blocksize;
    f.channels = h.channels;
    f.sampleRate = h.sample_rate;
    return f;
}

void FLACFrames::Frame::readNumber(const uint8_t* data, size_t size)
{
    numbered = false;
    // Sync code, then the blocking strategy in the second byte's last bit.
    if (!data || size < 5 || data[0] != 0xFF || (data[1] & 0xFE) != 0xF8)
        return;
    // UTF-8 as far as 36 bits: the leading ones count the bytes.
    const uint8_t first = data[4];
    unsigned ones = 0;
    while (ones < 8 && (first & (0x80u >> ones)))
        ++ones;
    if (ones == 1 || ones == 8)
        return;
    const unsigned more = ones ? ones - 1 : 0;
    uint64_t value = first & (0xFFu >> (ones + 1));
    if (5 + more > size)
        return;
    for (unsigned i = 0; i < more; ++i) {
        const uint8_t b = data[5 + i];
        if ((b & 0xC0) != 0x80)
            return;
        value = (value << 6) | (b & 0x3F);
    }
    variable = (data[1] & 1) != 0;
    number = value;
    numbered = true;
}

void flacTo16(const FLAC__int32* in, size_t n, unsigned bits, int16_t* out)
{
    if (bits == 16) {
        size_t i = 0;
#if defined(__SSE2__)
        // GCC at -O2 leaves this loop scalar. Each value's low 16 bits,
        // sign-extended first so that packing never saturates: the same
        // as the cast below.
        for (; i + 8 <= n; i += 8) {
            __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
            __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i + 4));
            a = _mm_srai_epi32(_mm_slli_epi32(a, 16), 16);
            b = _mm_srai_epi32(_mm_slli_epi32(b, 16), 16);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packs_epi32(a, b));
        }
#endif
        for (; i < n; ++i)
            out[i] = static_cast<int16_t>(in[i]);
    } else if (bits > 16) {
        const unsigned shift = bits - 16;
        for (size_t i = 0; i < n; ++i)
            out[i] = static_cast<int16_t>(in[i] >> shift);
    } else {
        const unsigned shift = 16 - bits;
        for (size_t i = 0; i < n; ++i)
            out[i] = static_cast<int16_t>(static_cast<uint32_t>(in[i]) << shift);
    }
}

std::vector<uint8_t> FLACFrameDecoder::streamInfoBytes(const FLAC__StreamMetadata_StreamInfo& info)
{
    std::vector<uint8_t> out(34, 0);
    size_t bit = 0;
    const auto put = [&](uint64_t value, unsigned width) {
        for (unsigned i = width; i-- > 0; ++bit)
            if ((value >> i) & 1)
                out[bit / 8] |= static_cast<uint8_t>(0x80u >> (bit % 8));
    };
    put(info.min_blocksize, 16);
    put(info.max_blocksize, 16);
    put(info.min_framesize, 24);
    put(info.max_framesize, 24);
    put(info.sample_rate, 20);
    put(info.channels - 1, 3);
    put(info.bits_per_sample - 1, 5);
    put(info.total_samples, 36);
    for (const FLAC__byte b : info.md5sum)
        put(b, 8);
    return out;
}

bool FLACFrameDecoder::start(const FLAC__StreamMetadata_StreamInfo& info)
{
    if (started_ || init() != FLAC__STREAM_DECODER_INIT_STATUS_OK)
        return false;
    started_ = true;
    // "fLaC", then the one metadata block, marked as the last.
    std::vector<uint8_t> header {'f', 'L', 'a', 'C', 0x80, 0, 0, 34};
    const std::vector<uint8_t> body = streamInfoBytes(info);
    header.insert(header.end(), body.begin(), body.end());
    scratch_.clear();
    out_ = &scratch_;
    input_ = header.data();
    inputSize_ = header.size();
    inputOffset_ = 0;
    const bool ok = process_until_end_of_metadata();
    const bool whole = inputOffset_ == inputSize_ && consumedAll();
    input_ = nullptr;
    out_ = nullptr;
    return ok && whole && get_state() == FLAC__STREAM_DECODER_SEARCH_FOR_FRAME_SYNC;
}

bool FLACFrameDecoder::consumedAll() const
{
    FLAC__uint64 position = 0;
    // Should libFLAC not say, the packet is taken as used up: what it
    // still holds is read with the next one.
    return !get_decode_position(&position) || position == handed_;
}

void FLACFrameDecoder::decodePacket(const uint8_t* data, size_t size, FLACFrames& out)
{
    out_ = &out;
    input_ = data;
    inputSize_ = size;
    inputOffset_ = 0;
    firstOfPacket_ = true;
    if (size == 0) {
        // libFLAC finds nothing in it and wants more.
        noteDamage();
        if (!flush())
            out.gaveUp = true;
    }
    // Every unit but a starved one takes at least a byte.
    for (size_t units = 0; size > 0 && units <= size && !out.gaveUp; ++units) {
        if (inputOffset_ == inputSize_ && consumedAll())
            break;
        starved_ = false;
        const bool ok = process_single();
        const FLAC__StreamDecoderState state = get_state();
        if (starved_ || state == FLAC__STREAM_DECODER_END_OF_STREAM || !ok
            || state > FLAC__STREAM_DECODER_END_OF_STREAM) {
            // Part of a unit, or libFLAC gave up on it: look for the next
            // frame in the next packet.
            noteDamage();
            if (!flush())
                out.gaveUp = true;
            break;
        }
    }
    input_ = nullptr;
    out_ = nullptr;
}

FLAC__StreamDecoderReadStatus FLACFrameDecoder::read_callback(FLAC__byte buffer[], size_t* bytes)
{
    const size_t n = std::min(*bytes, input_ ? inputSize_ - inputOffset_ : 0);
    if (n == 0) {
        starved_ = true;
        *bytes = 0;
        return FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
    }
    std::memcpy(buffer, input_ + inputOffset_, n);
    inputOffset_ += n;
    handed_ += n;
    *bytes = n;
    return FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
}

FLAC__StreamDecoderTellStatus FLACFrameDecoder::tell_callback(FLAC__uint64* absolute_byte_offset)
{
    // Only for get_decode_position(): this stream is never sought in.
    *absolute_byte_offset = handed_;
    return FLAC__STREAM_DECODER_TELL_STATUS_OK;
}

FLAC__StreamDecoderWriteStatus FLACFrameDecoder::write_callback(const FLAC__Frame* frame,
                                                                const FLAC__int32* const buffer[])
{
    const FLAC__FrameHeader& h = frame->header;
    FLACFrames::Frame f = FLACFrames::Frame::of(h);
    // One frame a packet: its header is where the packet begins.
    if (firstOfPacket_)
        f.readNumber(input_, inputSize_);
    firstOfPacket_ = false;
    f.offset = out_->pcm.size();
    const unsigned kept = std::min(h.channels, FLACFrames::maxChannels);
    out_->pcm.resize(f.offset + size_t(kept) * h.blocksize);
    for (unsigned ch = 0; ch < kept; ++ch)
        flacTo16(buffer[ch], h.blocksize, h.bits_per_sample, out_->pcm.data() + f.offset + size_t(ch) * h.blocksize);
    out_->frames.push_back(f);
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void FLACFrameDecoder::error_callback(FLAC__StreamDecoderErrorStatus)
{
    // Lost sync, a bad header or a failed checksum: libFLAC skips the
    // frame or gives silence of its length.
    if (out_)
        noteDamage();
}

} // namespace fg
