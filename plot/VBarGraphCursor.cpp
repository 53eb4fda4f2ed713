#include "VBarGraphCursor.h"

#include <QPainter>

void VBarGraphCursor::draw(QPainter* painter, const QRectF& area)
{
    // Cosmetic: as wide in pixels as the widget's pen, whatever the world
    // transform; in the widget's colour for the cursor.
    QPen pen(painter->pen().color(), painter->pen().widthF());
    pen.setCosmetic(true);
    painter->setPen(pen);
    painter->drawLine(QPointF(m_position, area.y()), QPointF(m_position, area.y() + area.height()));
}
