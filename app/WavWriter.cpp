/*
 * Turns the 16-bit samples held in the legs' chunks into a WAV file, interleaving two legs frame
 * by frame. open() writes a header, append() may then be called repeatedly to write what is
 * settled, and finish() writes the rest and commits the file. m_written counts the frames already
 * written and carries the position from one call to the next, so frames go out once and in order.
 * The first error is kept in m_failed and m_error, after which append() and finish() refuse to go
 * on. write() runs the whole sequence at once for legs whose length is known.
 */
#include "app/WavWriter.h"

#include "recording/PcmStore.h"

#include <QSysInfo>
#include <QtEndian>

#include <algorithm>
#include <limits>

namespace {

constexpr quint32 sampleRate = 8000;
constexpr quint16 bytesPerSample = 2;
constexpr qint64 headerBytes = 44;
constexpr uint64_t chunkFrames = PcmStore::ChunkSamples;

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

void putTag(char*& at, const char (&tag)[5])
{
    std::copy(tag, tag + 4, at);
    at += 4;
}

} // namespace

WavWriter::WavWriter(const QString& path)
    : m_file(path)
{
}

// Keeps the reason of the first failure, since later ones tend to be its consequences. It returns
// false so that callers can fail and return in one statement.
bool WavWriter::fail(const QString& why)
{
    if (!m_failed)
        m_error = why;
    m_failed = true;
    return false;
}

// Length of the longest leg. Every chunk before the last counts as full, so a leg of 3 chunks
// whose last holds 10 samples gives 2 * chunkFrames + 10.
uint64_t WavWriter::frameCount(const Legs& legs)
{
    uint64_t frames = 0;
    for (const auto& leg : legs) {
        // Counted from the chunks: the store's own count is its writer's alone.
        const size_t n = leg->chunkCount();
        if (n > 0)
            frames = std::max<uint64_t>(frames, uint64_t(n - 1) * chunkFrames + leg->chunkSamples(n - 1));
    }
    return frames;
}

// Frames that are final in all legs: the shortest run of full chunks. With 5 chunks in one leg,
// the last of them partial, and 3 full ones in the other, the result is min(4, 3) * chunkFrames.
// The start value is the largest integer so that the first leg replaces it, and an empty list is
// answered with 0 instead.
uint64_t WavWriter::settledFrames(const Legs& legs)
{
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

// A negative knownFrames means that the length is not known yet. The header then says 0 frames
// until finish() rewrites it, which needs a device that can seek. A known length is written at
// once and so also works for a pipe.
bool WavWriter::open(int channels, int64_t knownFrames)
{
    if (channels < 1 || channels > 2)
        return fail(QStringLiteral("a WAV file takes one or two legs, not %1").arg(channels));
    m_channels = channels;
    m_block.resize(size_t(chunkFrames) * size_t(channels));
    if (!m_file.open())
        return fail(m_file.errorString());
    m_seekable = !m_file.device()->isSequential();
    if (knownFrames < 0 && !m_seekable)
        return fail(QStringLiteral("cannot go back to the header in a pipe"));
    return writeHeader(knownFrames < 0 ? 0 : uint64_t(knownFrames));
}

bool WavWriter::writeHeader(uint64_t frames)
{
    const uint64_t dataBytes = frames * uint64_t(m_channels) * bytesPerSample;
    // Both size fields are 32 bits wide, and the RIFF size covers the rest of the header as well
    // as the data, so room for the header is kept free. For one leg at 2 bytes a frame the limit
    // is 2147483625 frames.
    if (dataBytes > std::numeric_limits<quint32>::max() - uint64_t(headerBytes))
        return fail(QStringLiteral("%1 samples are too many for a WAV file").arg(frames));
    char header[headerBytes];
    char* at = header;
    putTag(at, "RIFF");
    // The RIFF size leaves out the tag and the size field themselves, 8 bytes: with no audio it is
    // 36.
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

// Writes the frames from m_written up to `end`, at most one chunk per pass, and does nothing when
// `end` is already reached. It may stop and resume in the middle of a chunk.
bool WavWriter::writeFrames(const Legs& legs, uint64_t end)
{
    QIODevice* out = m_file.device();
    // Chunk i of one leg lines up with chunk i of the other (every chunk
    // but a leg's last is full); past a leg's end its channel is zero.
    while (m_written < end) {
        const size_t chunk = size_t(m_written / chunkFrames);
        const size_t offset = size_t(m_written % chunkFrames);
        // Stops at the chunk's border, because samples are contiguous only within a chunk. At
        // offset 100 a pass writes at most chunkFrames - 100 frames.
        const size_t frames = size_t(std::min<uint64_t>(chunkFrames - offset, end - m_written));
        const qint64 bytes = qint64(frames * size_t(m_channels) * bytesPerSample);
        const char* data = nullptr;
        // A single leg needs neither interleaving nor padding: `end` comes from its own length, so
        // the chunk holds all the frames asked for.
        if (m_channels == 1 && QSysInfo::ByteOrder == QSysInfo::LittleEndian) {
            // Already the file's layout.
            data = reinterpret_cast<const char*>(legs[0]->chunkData(chunk) + offset);
        } else {
            for (int c = 0; c < m_channels; ++c) {
                const auto& leg = legs[c];
                const size_t stored = chunk < leg->chunkCount() ? leg->chunkSamples(chunk) : 0;
                // The part of this pass the leg can fill; the rest becomes silence. With 300
                // samples stored, offset 200 and 500 frames wanted, 100 are copied and 400 are
                // zero. The comparison comes first because the unsigned subtraction would wrap.
                const size_t n = stored > offset ? std::min(stored - offset, frames) : 0;
                const short* samples = n ? leg->chunkData(chunk) + offset : nullptr;
                int16_t* to = m_block.data() + c;
                for (size_t f = 0; f < n; ++f, to += m_channels)
                    *to = qToLittleEndian(int16_t(samples[f]));
                for (size_t f = n; f < frames; ++f, to += m_channels)
                    *to = 0;
            }
            data = reinterpret_cast<const char*>(m_block.data());
        }
        if (out->write(data, bytes) != bytes)
            return fail(out->errorString());
        m_written += frames;
        // A chunk is given back only once its last frame is written. A partly written one is still
        // needed by the next pass.
        if (m_written % chunkFrames == 0)
            for (const auto& leg : legs)
                leg->release(chunk);
    }
    return true;
}

// Writes only full chunks, so the partial end of a leg that is still growing is left for a later
// append() or for finish(). The number of legs must match the channels given to open(), as the
// header and the interleaving depend on it.
bool WavWriter::append(const Legs& legs)
{
    if (m_failed || legs.size() != m_channels)
        return fail(m_error.isEmpty() ? QStringLiteral("the call's legs changed while it was written") : m_error);
    return writeFrames(legs, settledFrames(legs));
}

// Call once the legs no longer grow: it takes the length of the longest leg as final, including a
// partial last chunk. The header is rewritten after the audio, when the true length is known, and
// the commit comes last so that an earlier failure leaves the file uncommitted.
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
        if (!writeHeader(frames))
            return false;
    }
    if (!m_file.commit())
        return fail(m_file.errorString());
    return true;
}

// The length is passed to open(), so audio too long for the format is refused before any of it is
// written. `error` must not be null, as it is set on failure.
bool WavWriter::write(const QString& path, const Legs& legs, QString* error)
{
    WavWriter writer(path);
    const bool ok = writer.open(int(legs.size()), int64_t(frameCount(legs))) && writer.finish(legs);
    if (!ok)
        *error = writer.errorString();
    return ok;
}
