#include "VBarGraphCursor.h"

#include <QPainter>

void VBarGraphCursor::draw(QPainter* painter, const QRectF& area)
{
    painter->setPen(QPen(Qt::black));
    painter->drawLine(QPointF(m_position, area.y()), QPointF(m_position, area.y() + area.height()));
}
