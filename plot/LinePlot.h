#pragma once

#include "Plot.h"

// A plot drawn as one polyline through a range of cached points.
class LinePlot : public Plot {
public:
    explicit LinePlot(const QString& name);

    void draw(double fromX, double toX, double fromY, double toY, double xStep, QPainter* painter) override;

    // Sets [*first, *last) to the cached points to draw for the domain
    // [fromX, toX] at xStep domain units per pixel.
    // Pen width in pixels; 0 is the thinnest line.
    void setLineWidth(double width) { m_lineWidth = width; }
    double lineWidth() const { return m_lineWidth; }

    virtual void visibleRange(double fromX, double toX, double xStep, const QPointF** first, const QPointF** last) = 0;

private:
    double m_lineWidth = 0.0;
};
