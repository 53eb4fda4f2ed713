#pragma once

#include "LinePlot.h"

#include <QVector>

#include <atomic>
#include <cstddef>
#include <memory>

// One call leg: mono 16-bit PCM at 8000 samples per second, stored in
// one-second chunks, and drawn as a waveform.
//
// Threads: append() and everything else run on the GUI thread, the only
// writer. One other thread (the audio output) may read the chunks at the
// same time through chunkCount(), chunkData() and chunkSamples(), without a
// lock: chunks never move once allocated, a chunk is published by the
// release store of the chunk count after it is linked, and a chunk's filled
// count is stored with release after its samples are copied. A reader thus
// never sees a half-linked chunk or a filled count ahead of the samples.
class LinearPlot : public LinePlot {
public:
    static constexpr unsigned ChunkSamples = 8000;
    static constexpr double SampleSeconds = 0.000125;

    explicit LinearPlot(const QString& name);
    ~LinearPlot() override;

    // Appends `count` samples, filling the last chunk before starting a new
    // one. GUI thread.
    void append(const short* samples, unsigned count);

    // Seconds of audio stored, summed per append. GUI thread.
    double duration() const { return m_duration; }
    unsigned totalSamples() const { return m_totalSamples; }

    // Safe from one concurrent reader thread.
    size_t chunkCount() const { return m_chunkCount.load(std::memory_order_acquire); }
    const short* chunkData(size_t i) const { return chunkAt(i)->samples; }
    unsigned chunkSamples(size_t i) const { return chunkAt(i)->filled.load(std::memory_order_acquire); }

    void visibleRange(double fromX, double toX, double xStep, const QPointF** first, const QPointF** last) override;
    bool hitTest(const QRectF& area, QPointF* where) override;

private:
    struct Chunk {
        short samples[ChunkSamples] = {};
        std::atomic<unsigned> filled {0};
    };
    // Two levels, so that publishing a chunk never moves the ones before.
    static constexpr size_t SegmentChunks = 1024;
    static constexpr size_t DirectorySegments = 4096;
    struct Segment {
        Chunk* chunks[SegmentChunks] = {};
    };

    Chunk* chunkAt(size_t i) const { return m_directory[i / SegmentChunks]->chunks[i % SegmentChunks]; }
    // Links a new zero-filled chunk and publishes it; false when the
    // directory is full.
    bool addChunk();

    double m_duration = 0.0;
    unsigned m_totalSamples = 0;
    std::unique_ptr<Segment*[]> m_directory;
    std::atomic<size_t> m_chunkCount {0};

    QVector<QPointF> m_cache;
    double m_cachedStep = -1.0;
    bool m_decimated = false;
};
