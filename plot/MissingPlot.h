#pragma once

#include "Plot.h"

#include <QColor>

#include <memory>

class PcmStore;

// What a leg does not hold yet, shaded faintly across the legs: the holes a
// seek far past the download leaves, and, where the owner says the widget's
// maxDomain is the call's whole length known ahead (setShadesPastEnd), the
// stretch from the end of what has been decoded to there. Nothing where
// the leg is whole up to the end; so a call that has arrived draws as it
// always did, and the scrollbar's overview shows which spans of the call
// have arrived.
//
// The legs lie between `bottom` and `top` in plot units; drawn under them.
// GUI thread only; shares the leg with the recording.
class MissingPlot : public Plot {
public:
    MissingPlot(const QString& name, std::shared_ptr<const PcmStore> leg, double bottom, double top);
    ~MissingPlot() override;

    void draw(double fromX, double toX, double fromY, double toY, double xStep, QPainter* painter) override;
    // Hits where the leg holds nothing, so that the tooltip says so.
    bool hitTest(const QRectF& area, QPointF* where) override;
    QString tooltip(double x, double y) override;
    quint64 revision(double* extent) const override;
    bool listed() const override { return false; }

    // Whether the leg holds the audio at `seconds` (within the call).
    bool holds(double seconds) const;
    void setShadesPastEnd(bool on) { m_pastEnd = on; }

private:
    // Where the shading stops: the known length, or the leg's own end.
    double end() const;

    std::shared_ptr<const PcmStore> m_leg;
    double m_bottom;
    double m_top;
    bool m_pastEnd = false;
};
