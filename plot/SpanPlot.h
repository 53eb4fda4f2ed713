#pragma once

#include "Plot.h"

#include <memory>

struct CallMeasures;

// The measured shape of a call as a lane of its own: four rows between
// `baseline` and `baseline + height` (range units), from the top the
// second leg's talk spans, the first leg's, the silences (grey) with the
// overtalk (in the plot's colour, darker where the second leg cut in), and
// the hold. A span narrower than a pixel still shows as one.
// GUI thread only.
class SpanPlot : public Plot {
public:
    SpanPlot(double baseline, double height, const QString& name, std::shared_ptr<const CallMeasures> measures);
    ~SpanPlot() override;

    void draw(double fromX, double toX, double fromY, double toY, double xStep, QPainter* painter) override;
    void drawOverlay(QPainter& painter, const PlotOverlay& overlay) override;
    quint64 revision(double* extent) const override;

    const CallMeasures& measures() const { return *m_measures; }
    double baseline() const { return m_baseline; }
    double height() const { return m_height; }
    void setLegColours(const QColor& first, const QColor& second);
    void setSilenceColour(const QColor& colour) { m_silence = colour; }
    void setHoldColour(const QColor& colour) { m_hold = colour; }

private:
    std::shared_ptr<const CallMeasures> m_measures;
    double m_baseline;
    double m_height;
    QColor m_legColours[2];
    QColor m_silence {0x80, 0x80, 0x80};
    QColor m_hold {0x00, 0x9e, 0x73};
};
