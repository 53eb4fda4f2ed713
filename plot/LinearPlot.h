#pragma once

#include "LinePlot.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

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
// Drawing only reads the chunks and never links one, so it keeps that rule.
//
// Drawing: sample i lies at i * SampleSeconds. At fewer than three samples
// per pixel every sample is a point; otherwise the samples are cut into
// buckets at multiples of xStep and each bucket becomes its minimum and its
// maximum, both half a step left of the bucket's end. The points are built
// only for a window around what is asked for, from a min/max summary of the
// samples kept up to date by append(), in two caches so that the overview's
// and the canvas's xStep do not evict each other. An append only drops the
// one bucket it changed.
class LinearPlot : public LinePlot {
public:
    static constexpr unsigned ChunkSamples = 8000;
    static constexpr double SampleSeconds = 0.000125;
    static constexpr unsigned SampleRate = 8000;

    explicit LinearPlot(const QString& name);
    ~LinearPlot() override;

    // Appends `count` samples, filling the last chunk before starting a new
    // one. GUI thread.
    void append(const short* samples, unsigned count);

    // Seconds of audio stored, from the whole count so that whole seconds
    // read whole. GUI thread.
    double duration() const { return double(m_stored) / SampleRate; }
    // The stored samples, modulo 2^32. GUI thread.
    unsigned totalSamples() const { return unsigned(m_stored); }

    // Safe from one concurrent reader thread.
    size_t chunkCount() const { return m_chunkCount.load(std::memory_order_acquire); }
    const short* chunkData(size_t i) const { return chunkAt(i)->samples; }
    unsigned chunkSamples(size_t i) const { return chunkAt(i)->filled.load(std::memory_order_acquire); }

    // The points are valid until the next visibleRange() or append().
    void visibleRange(double fromX, double toX, double xStep, const QPointF** first, const QPointF** last) override;
    // Hits the point drawn under the pointer: the bucket's minimum when
    // decimated, else the nearest sample. False left of the data and at or
    // past its end.
    bool hitTest(const QRectF& area, QPointF* where) override;

    // Points the drawing caches have room for, for the benchmarks.
    size_t cachedPoints() const;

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

    // Samples summarised per block; divides a chunk.
    static constexpr unsigned BlockSamples = 125;
    struct MinMax {
        short lo;
        short hi;
    };

    // Points for one xStep over a window of units (buckets when decimated,
    // two points each; samples otherwise, one point each).
    struct Cache {
        bool used = false;
        bool decimated = false;
        double step = 0.0;
        int64_t first = 0; // first unit held
        int64_t wantEnd = 0; // the window reaches here once data is there
        bool lastPartial = false; // the last unit held was a partial bucket
        uint64_t builtFor = 0; // stored samples when the points were last extended
        uint64_t lastUse = 0;
        std::vector<QPointF> points;
    };

    Chunk* chunkAt(size_t i) const { return m_directory[i / SegmentChunks]->chunks[i % SegmentChunks]; }
    short sampleAt(uint64_t i) const { return chunkAt(i / ChunkSamples)->samples[i % ChunkSamples]; }
    // Links a new zero-filled chunk and publishes it; false when the
    // directory is full.
    bool addChunk();
    void summarise(uint64_t from, uint64_t to);

    static bool decimatedAt(double xStep);
    // The first sample at or right of b * xStep.
    static int64_t bucketStart(int64_t b, double xStep);
    int64_t bucketCount(double xStep) const;
    int64_t bucketEnd(int64_t b, double xStep) const;
    double bucketX(int64_t b, double xStep) const;
    MinMax range(uint64_t from, uint64_t to) const;

    Cache& cacheFor(double xStep, bool decimated);
    // Makes `c` hold units [u0, u1) of `unitCount`; `wantEnd` is where
    // the requested window would end with unlimited data.
    void fill(Cache& c, int64_t u0, int64_t u1, int64_t wantEnd, int64_t unitCount);
    void build(const Cache& c, int64_t u0, int64_t u1, std::vector<QPointF>& out, bool* lastPartial) const;

    // Only what was stored counts, should the directory ever fill up.
    uint64_t m_stored = 0;
    std::unique_ptr<Segment*[]> m_directory;
    std::atomic<size_t> m_chunkCount {0};

    std::vector<MinMax> m_blockRange;
    std::vector<MinMax> m_chunkRange;
    Cache m_caches[2];
    uint64_t m_useClock = 0;
};
