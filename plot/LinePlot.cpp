#include "LinePlot.h"

#include <QPainter>

LinePlot::LinePlot(const QString& name)
    : Plot(name)
{
    m_colour = Qt::black;
}

void LinePlot::draw(double fromX, double toX, double, double, double xStep, QPainter* painter)
{
    painter->setBrush(QBrush(m_colour, Qt::SolidPattern));
    // Cosmetic: as wide in pixels as the painter's look asks, whatever
    // the world transform.
    QPen pen(m_colour, m_lineWidth);
    pen.setCosmetic(true);
    painter->setPen(pen);
    const QPointF* first = nullptr;
    const QPointF* last = nullptr;
    visibleRange(fromX, toX, xStep, &first, &last);
    if (first && last > first)
        painter->drawPolyline(first, int(last - first));
}
