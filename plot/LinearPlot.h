#pragma once

#include "LinePlot.h"

#include "recording/PcmStore.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// A waveform: a view over one leg's PcmStore, drawn as one polyline.
//
// Threads: GUI thread only, like the store's writer; it reads the store's
// samples and summaries and never changes them.
//
// Drawing: sample i lies at i * SampleSeconds. At fewer than three samples
// per pixel every sample is a point; otherwise the samples are cut into
// buckets at multiples of xStep and each bucket becomes its minimum and its
// maximum, both half a step left of the bucket's end. The points are built
// only for a window around what is asked for, from the store's min/max
// summaries, in two caches so that the overview's and the canvas's xStep
// do not evict each other. New samples only drop the one bucket they
// changed.
class LinearPlot : public LinePlot {
public:
    static constexpr double SampleSeconds = PcmStore::SampleSeconds;
    // Buckets this wide are drawn from the store's summaries alone.
    static constexpr int64_t OutlineSamples = 8 * PcmStore::BlockSamples;

    LinearPlot(const QString& name, std::shared_ptr<const PcmStore> store);
    ~LinearPlot() override;

    const std::shared_ptr<const PcmStore>& store() const { return m_store; }

    // The points are valid until the next visibleRange() or new samples.
    void visibleRange(double fromX, double toX, double xStep, const QPointF** first, const QPointF** last) override;
    // Hits the point drawn under the pointer: the bucket's minimum when
    // decimated, else the nearest sample. False left of the data and at or
    // past its end.
    // Only inside the lane: the area must reach the full-scale band
    // [-32768, 32767] the leg is drawn in.
    bool hitTest(const QRectF& area, QPointF* where) override;
    // "<lane>: h:mm:ss.mmm, <level> dBFS" of the point hit (the lane label,
    // or the plot's name when it has none).
    QString tooltip(double x, double y) override;
    // The lane label at the top left of the leg's lane.
    void drawOverlay(QPainter& painter, const PlotOverlay& overlay) override;
    quint64 revision(double* extent) const override;

    // Points the drawing caches have room for, for the benchmarks.
    size_t cachedPoints() const;

private:
    using MinMax = PcmStore::MinMax;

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
        uint64_t revision = 0; // the store's revision then
        uint64_t lastUse = 0;
        std::vector<QPointF> points;
    };

    uint64_t stored() const { return m_store->sampleCount(); }

    static bool decimatedAt(double xStep);
    // The first sample at or right of b * xStep.
    static int64_t bucketStart(int64_t b, double xStep);
    int64_t bucketCount(double xStep) const;
    int64_t bucketEnd(int64_t b, double xStep) const;
    double bucketX(int64_t b, double xStep) const;

    Cache& cacheFor(double xStep, bool decimated);
    // Makes `c` hold units [u0, u1) of `unitCount`; `wantEnd` is where
    // the requested window would end with unlimited data.
    void fill(Cache& c, int64_t u0, int64_t u1, int64_t wantEnd, int64_t unitCount);
    void build(const Cache& c, int64_t u0, int64_t u1, std::vector<QPointF>& out, bool* lastPartial) const;

    std::shared_ptr<const PcmStore> m_store;
    Cache m_caches[2];
    uint64_t m_useClock = 0;
};
