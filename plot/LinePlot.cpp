#include "LinePlot.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

LinePlot::LinePlot(const QString& name)
    : Plot(name)
{
    m_colour = Qt::black;
}

void LinePlot::draw(double fromX, double toX, double, double, double xStep, QPainter* painter)
{
    painter->setBrush(QBrush(m_colour, Qt::SolidPattern));
    // Cosmetic: one pixel wide whatever the world transform.
    QPen pen(m_colour, 0);
    pen.setCosmetic(true);
    painter->setPen(pen);
    const QPointF* first = nullptr;
    const QPointF* last = nullptr;
    visibleRange(fromX, toX, xStep, &first, &last);
    if (!first || last <= first)
        return;
    // The pen is one device pixel wide: at a device pixel ratio above 1 a
    // line as wide as at ratio 1 takes more passes, a device pixel apart.
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
    const int passes = std::max(1, int(std::lround(m_lineWidth * ratio)));
    if (passes == 1) {
        painter->drawPolyline(first, int(last - first));
        return;
    }
    // A wide pen strokes the zig-zag of a decimated waveform at a cost that
    // grows with its width squared; thin lines laid side by side, a pixel
    // apart, give the same breadth at the cost of one line each.
    const QTransform world = painter->transform();
    for (int i = 0; i < passes; ++i) {
        const double shift = (i - (passes - 1) / 2.0) / ratio;
        painter->setTransform(world * QTransform::fromTranslate(0, shift));
        painter->drawPolyline(first, int(last - first));
    }
    painter->setTransform(world);
}
