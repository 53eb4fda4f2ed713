#pragma once

#include <QRectF>

class QPainter;

// The play cursor, drawn by the plot widget after its plots. Owned by the
// widget's subclass.
class GraphCursor {
public:
    virtual ~GraphCursor() = default;
    // `area` is in world coordinates: the whole domain by the visible range.
    virtual void draw(QPainter* painter, const QRectF& area) = 0;
};
