#pragma once

#include "GraphCursor.h"

// The play cursor: a full-height vertical line at `position` (seconds).
class VBarGraphCursor : public GraphCursor {
public:
    explicit VBarGraphCursor(double position)
        : m_position(position)
    {
    }
    void draw(QPainter* painter, const QRectF& area) override;

    double position() const { return m_position; }
    void setPosition(double position) { m_position = position; }

private:
    double m_position;
};
