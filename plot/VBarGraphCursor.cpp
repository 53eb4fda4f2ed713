#include "VBarGraphCursor.h"

#include <QPaintDevice>
#include <QPainter>

#include <algorithm>
#include <cmath>

void VBarGraphCursor::draw(QPainter* painter, const QRectF& area)
{
    const QTransform world = painter->transform();
    const double width = painter->pen().widthF();
    const QPaintDevice* device = painter->device();
    if (width <= 1 && world.type() <= QTransform::TxScale && device && device->devicePixelRatio() == 1) {
        // A thin cursor on a device of single pixels (a picture at a higher
        // ratio has the stroker draw it a device pixel wide) is a column of
        // whole pixels, filled: the line
        // stroker sets a vertical line's pixels one at a time, many times
        // the cost, on every paint of a following window. The column is
        // the one the stroker picks (the pixel the position falls in), the
        // rows those of both ends and all between, as a one-pixel pen draws
        // to the right of and below the exact points.
        const double x = world.map(QPointF(m_position, 0)).x();
        const double a = world.map(QPointF(0, area.top())).y();
        const double b = world.map(QPointF(0, area.bottom())).y();
        if (!std::isfinite(x) || !std::isfinite(a) || !std::isfinite(b))
            return;
        // Far outside the device (a window zoomed in far from the cursor)
        // nothing is drawn, and no pixel beyond an int is computed.
        const double w = device->width(), h = device->height();
        if (x < 0 || x >= w)
            return;
        const double top = std::clamp(std::floor(std::min(a, b)), 0.0, h);
        const double bottom = std::clamp(std::floor(std::max(a, b)) + 1, 0.0, h);
        if (bottom <= top)
            return;
        painter->resetTransform();
        painter->fillRect(QRect(int(x), int(top), 1, int(bottom - top)), painter->pen().color());
        painter->setTransform(world);
        return;
    }
    // Cosmetic: as wide in pixels as the widget's pen, whatever the world
    // transform; in the widget's colour for the cursor.
    QPen pen(painter->pen().color(), width);
    pen.setCosmetic(true);
    painter->setPen(pen);
    painter->drawLine(QPointF(m_position, area.y()), QPointF(m_position, area.y() + area.height()));
}
