#pragma once

#include "Plot.h"

// A plot drawn as one polyline through a range of cached points.
class LinePlot : public Plot {
public:
    explicit LinePlot(const QString& name);

    void draw(double fromX, double toX, double fromY, double toY, double xStep, QPainter* painter) override;

    // Sets [*first, *last) to the cached points to draw for the domain
    // [fromX, toX] at xStep domain units per pixel.
    virtual void visibleRange(double fromX, double toX, double xStep, const QPointF** first, const QPointF** last) = 0;
};
