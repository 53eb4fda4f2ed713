/*
 * Writes a complete WAV file from legs held in memory. write() first measures the legs, because
 * the header carries the sizes and comes before the samples. It then interleaves the legs chunk by
 * chunk through one reused buffer. Everything goes to a QSaveFile, so a return before commit()
 * leaves the target path as it was.
 */
#include "app/WavFile.h"

#include "plot/LinearPlot.h"

#include <QSaveFile>
#include <QtEndian>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

namespace WavFile {

namespace {

constexpr quint32 sampleRate = 8000;
constexpr quint16 bytesPerSample = 2;
constexpr quint32 headerBytes = 44;

// The put helpers take the cursor by reference and move it past what they wrote, so the order of
// the calls is the header's layout.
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

bool write(const QString& path, const QList<const LinearPlot*>& legs, QString* error)
{
    if (legs.isEmpty() || legs.size() > 2) {
        *error = QStringLiteral("a WAV file takes one or two legs, not %1").arg(legs.size());
        return false;
    }
    const quint16 channels = quint16(legs.size());
    uint64_t frames = 0;
    size_t chunks = 0;
    for (const LinearPlot* leg : legs) {
        // Counted from the chunks: the plot's own sample count is 32 bits.
        const size_t n = leg->chunkCount();
        // Chunks before the last count as full: with three chunks, the last holding 100 samples,
        // the leg has 2 * ChunkSamples + 100 frames.
        if (n > 0)
            frames = std::max<uint64_t>(frames, uint64_t(n - 1) * LinearPlot::ChunkSamples + leg->chunkSamples(n - 1));
        chunks = std::max(chunks, n);
    }
    const uint64_t dataBytes = frames * channels * bytesPerSample;
    // The margin also keeps the RIFF size below, 36 + dataBytes, within 32 bits.
    if (dataBytes > std::numeric_limits<quint32>::max() - headerBytes) {
        *error = QStringLiteral("%1 samples are too many for a WAV file").arg(frames);
        return false;
    }

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = file.errorString();
        return false;
    }

    char header[headerBytes];
    char* at = header;
    putTag(at, "RIFF");
    put32(at, quint32(headerBytes - 8 + dataBytes));
    putTag(at, "WAVE");
    putTag(at, "fmt ");
    put32(at, 16);
    put16(at, 1); // PCM
    put16(at, channels);
    put32(at, sampleRate);
    put32(at, sampleRate * channels * bytesPerSample);
    put16(at, quint16(channels * bytesPerSample));
    put16(at, 8 * bytesPerSample);
    putTag(at, "data");
    put32(at, quint32(dataBytes));
    file.write(header, headerBytes);

    // Every chunk but a leg's last one is full, so chunk i of one leg lines
    // up with chunk i of the other; past a leg's end its channel is zero.
    std::vector<qint16> block(size_t(LinearPlot::ChunkSamples) * channels);
    uint64_t written = 0;
    for (size_t i = 0; i < chunks && written < frames; ++i) {
        const size_t blockFrames = size_t(std::min<uint64_t>(LinearPlot::ChunkSamples, frames - written));
        // The buffer is reused, so without this a leg that has ended would repeat samples of the
        // block before.
        std::fill(block.begin(), block.begin() + ptrdiff_t(blockFrames * channels), qint16(0));
        for (quint16 c = 0; c < channels; ++c) {
            const LinearPlot* leg = legs[c];
            if (i >= leg->chunkCount())
                continue;
            const short* samples = leg->chunkData(i);
            const size_t n = std::min<size_t>(leg->chunkSamples(i), blockFrames);
            for (size_t f = 0; f < n; ++f)
                block[f * channels + c] = qToLittleEndian(qint16(samples[f]));
        }
        const qint64 bytes = qint64(blockFrames * channels * bytesPerSample);
        // A short write only ends the loop: QSaveFile remembers a write error, and commit() then
        // fails and reports it. The header's write relies on the same.
        if (file.write(reinterpret_cast<const char*>(block.data()), bytes) != bytes)
            break;
        written += blockFrames;
    }
    if (!file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}

} // namespace WavFile
