/*
 * Turns the sample chunks of one or two call legs into a 16-bit WAV file. open() writes a header,
 * append() adds what is settled, finish() adds the rest, and these last two share writeFrames(),
 * which goes on from m_written. That counter runs in frames of the legs, not of the file, so an
 * edit that cuts does not disturb it. Mono audio that needs no change goes straight from chunk to
 * device; other audio is gathered in m_block, edited there and then written. Once something has
 * failed, append() and finish() refuse.
 */
#include "app/export/WavWriter.h"

#include "recording/PcmStore.h"

#include <QSysInfo>
#include <QtEndian>

#include <algorithm>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr quint32 sampleRate = 8000;
constexpr quint16 bytesPerSample = 2;
// 12 bytes of RIFF and WAVE, 24 of the format chunk and 8 that open the data chunk; writeHeader()
// must fill exactly this many.
constexpr qint64 headerBytes = 44;
constexpr uint64_t chunkFrames = PcmStore::ChunkSamples;
// Chunks gathered into one write of interleaved frames: a write per chunk
// is a system call per 32 KB.
constexpr size_t blockChunks = 16;

void put16(char*& at, quint16 v)
{
    qToLittleEndian(v, at);
    at += 2;
}

void put32(char*& at, quint32 v)
{
    qToLittleEndian(v, at);
    at += 4;
}

// The fifth character is the literal's closing zero, which must not reach the file.
void putTag(char*& at, const char (&tag)[5])
{
    std::copy(tag, tag + 4, at);
    at += 4;
}

// Frames of two channels side by side, little-endian; a null channel is
// silence.
void interleave(const short* left, const short* right, size_t frames, int16_t* out)
{
    size_t f = 0;
#if defined(__SSE2__)
    if (QSysInfo::ByteOrder == QSysInfo::LittleEndian) {
        // GCC at -O2 leaves the strided loop below scalar.
        const __m128i zero = _mm_setzero_si128();
        // Eight samples of each leg become sixteen: the low unpack gives l0 r0 to l3 r3, the high
        // one l4 r4 to l7 r7. Of 20 frames, 16 pass here and 4 are left to the loop below.
        for (; f + 8 <= frames; f += 8) {
            const __m128i l = left ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(left + f)) : zero;
            const __m128i r = right ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(right + f)) : zero;
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * f), _mm_unpacklo_epi16(l, r));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * f + 8), _mm_unpackhi_epi16(l, r));
        }
    }
#endif
    for (; f < frames; ++f) {
        out[2 * f] = left ? qToLittleEndian(int16_t(left[f])) : 0;
        out[2 * f + 1] = right ? qToLittleEndian(int16_t(right[f])) : 0;
    }
}

} // namespace

WavWriter::WavWriter(const QString& path)
    : m_file(path)
{
}

// Keeps the first reason only, and returns false so that callers can return its result directly.
bool WavWriter::fail(const QString& why)
{
    if (!m_failed)
        m_error = why;
    m_failed = true;
    return false;
}

uint64_t WavWriter::frameCount(const Legs& legs)
{
    uint64_t frames = 0;
    for (const auto& leg : legs) {
        // Counted from the chunks: the store's own count is its writer's alone.
        const size_t n = leg->chunkCount();
        // The chunks before the last are full, so only the last is asked for its size. With chunks
        // of 16384, three of them and 100 samples in the third give 2 * 16384 + 100 = 32868.
        if (n > 0)
            frames = std::max<uint64_t>(frames, uint64_t(n - 1) * chunkFrames + leg->chunkSamples(n - 1));
    }
    return frames;
}

uint64_t WavWriter::settledFrames(const Legs& legs)
{
    // Starts at the top so that the first leg sets the minimum; with no legs it would stay there,
    // hence the 0 returned below.
    uint64_t frames = std::numeric_limits<uint64_t>::max();
    for (const auto& leg : legs) {
        // Only chunks below the published count may be looked at.
        size_t n = leg->chunkCount();
        while (n > 0 && leg->chunkSamples(n - 1) < chunkFrames)
            --n;
        frames = std::min<uint64_t>(frames, uint64_t(n) * chunkFrames);
    }
    return legs.isEmpty() ? 0 : frames;
}

bool WavWriter::open(int channels, int64_t knownFrames)
{
    if (channels < 1 || channels > 2)
        return fail(QStringLiteral("a WAV file takes one or two legs, not %1").arg(channels));
    m_channels = channels;
    m_block.resize(blockChunks * size_t(chunkFrames) * size_t(channels));
    if (!m_file.open())
        return fail(m_file.errorString());
    m_seekable = !m_file.device()->isSequential();
    // With an unknown length the header written now says 0 frames and has to be overwritten in
    // finish(), which a pipe does not allow.
    if (knownFrames < 0 && !m_seekable)
        return fail(QStringLiteral("cannot go back to the header in a pipe"));
    return writeHeader(knownFrames < 0 ? 0 : uint64_t(knownFrames));
}

bool WavWriter::writeHeader(uint64_t frames)
{
    const uint64_t dataBytes = frames * uint64_t(m_channels) * bytesPerSample;
    // The RIFF size, 36 + dataBytes, must fit 32 bits. Two channels take 4 bytes a frame, so
    // 1073741812 frames are the most, about 37 hours.
    if (dataBytes > std::numeric_limits<quint32>::max() - uint64_t(headerBytes))
        return fail(QStringLiteral("%1 samples are too many for a WAV file").arg(frames));
    char header[headerBytes];
    char* at = header;
    putTag(at, "RIFF");
    put32(at, quint32(headerBytes - 8 + dataBytes));
    putTag(at, "WAVE");
    putTag(at, "fmt ");
    put32(at, 16);
    put16(at, 1); // PCM
    put16(at, quint16(m_channels));
    put32(at, sampleRate);
    put32(at, sampleRate * quint32(m_channels) * bytesPerSample);
    put16(at, quint16(m_channels * bytesPerSample));
    put16(at, 8 * bytesPerSample);
    putTag(at, "data");
    put32(at, quint32(dataBytes));
    if (m_file.device()->write(header, headerBytes) != headerBytes)
        return fail(m_file.device()->errorString());
    return true;
}

// Takes a count of frames, not samples, already in little-endian order. A short write counts as a
// failure.
bool WavWriter::put(const int16_t* frames, size_t count)
{
    QIODevice* out = m_file.device();
    const qint64 bytes = qint64(count * size_t(m_channels) * bytesPerSample);
    return out->write(reinterpret_cast<const char*>(frames), bytes) == bytes || fail(out->errorString());
}

// Brings the output up to leg frame `end`. An end at or below m_written writes nothing, so
// append() may be called when no new chunk is full.
bool WavWriter::writeFrames(const Legs& legs, uint64_t end)
{
    if (m_channels == 1 && QSysInfo::ByteOrder == QSysInfo::LittleEndian && m_edit.changesNothing()) {
        // Already the file's layout: written straight from the chunks.
        while (m_written < end) {
            const size_t chunk = size_t(m_written / chunkFrames);
            const size_t offset = size_t(m_written % chunkFrames);
            const size_t frames = size_t(std::min<uint64_t>(chunkFrames - offset, end - m_written));
            // The leg's size is not checked here: both callers derive `end` from this one leg, so
            // the chunk holds these frames.
            if (!put(reinterpret_cast<const int16_t*>(legs[0]->chunkData(chunk) + offset), frames))
                return false;
            m_written += frames;
            if (m_written % chunkFrames == 0)
                legs[0]->release(chunk);
        }
        return true;
    }
    // Chunk i of one leg lines up with chunk i of the other (every chunk
    // but a leg's last is full); past a leg's end its channel is zero.
    size_t gathered = 0; // frames in m_block
    while (m_written < end) {
        const size_t chunk = size_t(m_written / chunkFrames);
        const size_t offset = size_t(m_written % chunkFrames);
        const size_t frames = size_t(std::min<uint64_t>(chunkFrames - offset, end - m_written));
        int16_t* to = m_block.data() + gathered * size_t(m_channels);
        const short* samples[2] = {};
        size_t stored[2] = {};
        for (int c = 0; c < m_channels; ++c) {
            const auto& leg = legs[c];
            const size_t filled = chunk < leg->chunkCount() ? leg->chunkSamples(chunk) : 0;
            // If one leg has 100 samples in this chunk and the other 5000, the first 100 frames
            // take both and the next 4900 have zero in the shorter leg's channel.
            stored[c] = filled > offset ? std::min(filled - offset, frames) : 0;
            samples[c] = stored[c] ? leg->chunkData(chunk) + offset : nullptr;
        }
        if (m_channels == 1) {
            for (size_t f = 0; f < frames; ++f)
                to[f] = f < stored[0] ? qToLittleEndian(int16_t(samples[0][f])) : 0;
        } else {
            // Both channels up to the shorter one, then the longer alone.
            const size_t both = std::min(stored[0], stored[1]);
            interleave(samples[0], samples[1], both, to);
            const size_t longer = std::max(stored[0], stored[1]);
            interleave(stored[0] > both ? samples[0] + both : nullptr, stored[1] > both ? samples[1] + both : nullptr,
                       longer - both, to + 2 * both);
            // m_block is reused, so frames that neither leg holds must be zeroed or older samples
            // would remain in them.
            interleave(nullptr, nullptr, frames - longer, to + 2 * longer);
        }
        gathered += frames;
        m_written += frames;
        // The frames are copied out: the chunk's pages may go.
        if (m_written % chunkFrames == 0)
            for (const auto& leg : legs)
                leg->release(chunk);
        // Flushes when another full chunk would not fit: 15 gathered chunks leave room for one
        // more, 16 do not. Reaching the end flushes too, so no frames wait in m_block between
        // calls.
        if (gathered + chunkFrames > m_block.size() / size_t(m_channels) || m_written >= end) {
            // Edited in the block, never in the legs: the recording stays
            // as it was. Only the part inside the clip is written.
            const FrameSpan part = m_edit.apply(m_block.data(), m_channels, m_written - gathered, gathered);
            if (part.end > part.begin
                && !put(m_block.data() + part.begin * size_t(m_channels), size_t(part.end - part.begin)))
                return false;
            gathered = 0;
        }
    }
    return true;
}

bool WavWriter::append(const Legs& legs)
{
    if (m_failed || legs.size() != m_channels)
        return fail(m_error.isEmpty() ? QStringLiteral("the call's legs changed while it was written") : m_error);
    return writeFrames(legs, settledFrames(legs));
}

// The samples go first, then the corrected header over the old one, and the commit last, so a
// failure on the way never puts the file in place. In a pipe the header from open() stands, so the
// count given there must have been right.
bool WavWriter::finish(const Legs& legs)
{
    if (m_failed)
        return false;
    if (legs.size() != m_channels)
        return fail(QStringLiteral("the call's legs changed while it was written"));
    const uint64_t frames = frameCount(legs);
    if (!writeFrames(legs, frames))
        return false;
    if (m_seekable) {
        if (!m_file.device()->seek(0))
            return fail(m_file.device()->errorString());
        if (!writeHeader(m_edit.outputFrames(frames)))
            return false;
    }
    if (!m_file.commit())
        return fail(m_file.errorString());
    return true;
}

bool WavWriter::write(const QString& path, const Legs& legs, QString* error, const FrameEdit& edit)
{
    WavWriter writer(path);
    writer.setEdit(edit);
    // The legs are counted here and again in finish(). For a pipe they must not grow in between,
    // as the header is already out.
    const bool ok = writer.open(int(legs.size()), int64_t(edit.outputFrames(frameCount(legs)))) && writer.finish(legs);
    if (!ok)
        *error = writer.errorString();
    return ok;
}
