#include "VBarGraphCursor.h"

#include <QPainter>

void VBarGraphCursor::draw(QPainter* painter, const QRectF& area)
{
    // Cosmetic: one pixel wide whatever the world transform.
    QPen pen(Qt::black, 0);
    pen.setCosmetic(true);
    painter->setPen(pen);
    painter->drawLine(QPointF(m_position, area.y()), QPointF(m_position, area.y() + area.height()));
}
