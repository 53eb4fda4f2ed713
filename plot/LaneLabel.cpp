#include "LaneLabel.h"

#include "Plot.h"
#include "TextCache.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

namespace LaneLabel {

double draw(QPainter& painter, const PlotOverlay& overlay, const QString& text, const QColor& colour, double top)
{
    const QFontMetricsF fm(overlay.font);
    const double pad = 3 * overlay.lookScale;
    const double swatch = fm.height() * 0.6;
    const double y = std::max(top, overlay.canvas.top()) + pad;
    const double textWidth = overlay.texts ? overlay.texts->width(text) : fm.horizontalAdvance(text);
    const QRectF box(overlay.canvas.left() + pad, y, swatch + pad * 3 + textWidth, fm.height() + pad);
    if (box.bottom() > overlay.canvas.bottom())
        return overlay.canvas.left();
    if (!overlay.repaints(box))
        return box.right();
    painter.save();
    QColor veil = overlay.canvasColour;
    veil.setAlpha(200);
    painter.setPen(Qt::NoPen);
    painter.setBrush(veil);
    painter.drawRoundedRect(box, pad, pad);
    painter.setBrush(colour);
    painter.drawRect(QRectF(box.left() + pad, box.center().y() - swatch / 2, swatch, swatch));
    painter.setFont(overlay.font);
    painter.setPen(overlay.text);
    const QRectF place(box.left() + swatch + pad * 2, box.top(), box.width(), box.height());
    if (overlay.texts)
        overlay.texts->draw(painter, QPointF(place.left(), place.top() + (place.height() - fm.height()) / 2 + fm.ascent()), text);
    else
        painter.drawText(place, Qt::AlignLeft | Qt::AlignVCenter, text);
    painter.restore();
    return box.right();
}

} // namespace LaneLabel
