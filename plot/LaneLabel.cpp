/*
 * Paints a lane's label at the canvas's left edge through a cached picture. The box is measured
 * first, and a label that does not fit or lies outside the repainted region ends the call early.
 * Otherwise the picture is looked up in QPixmapCache by a hash of its look, rendered on a miss,
 * and copied to the painter.
 */
#include "LaneLabel.h"

#include "Plot.h"
#include "TextCache.h"

#include <QFontMetricsF>
#include <QHashFunctions>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>

#include <algorithm>
#include <cmath>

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
    // The edge is reported even when painting is skipped, so the result does not depend on the
    // repainted region.
    if (!overlay.repaints(box))
        return box.right();
    // Drawn once into a picture and copied from then on: the label stands
    // still over a canvas that is repainted many times a second.
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatio() : 1.0;
    // A whole-numbered origin with a unit of margin: a box at 3.5 gives origin 2 and at.left()
    // 1.5. Only the fraction enters the picture, so equal labels at different heights can share
    // one.
    const QPointF origin(std::floor(box.left()) - 1, std::floor(box.top()) - 1);
    const QRectF at = box.translated(-origin);
    // The key is built on every paint: a hash of what the picture shows,
    // not its text.
    const size_t look = qHashMulti(0, text, colour.rgba(), overlay.canvasColour.rgba(), overlay.text.rgba(),
                                   overlay.texts ? overlay.texts->fontKeyHash() : qHash(overlay.font.key()),
                                   overlay.lookScale, ratio, at.left(), at.top(), at.width());
    const QString key = QStringLiteral("sonatrix-lane:") + QString::number(quint64(look), 16);
    QPixmap picture;
    if (!QPixmapCache::find(key, &picture)) {
        const QSize size(int(std::ceil(at.right() + 1)), int(std::ceil(at.bottom() + 1)));
        // Sized in device pixels: 40 units at ratio 2 take 80.
        picture = QPixmap((QSizeF(size) * ratio).toSize());
        picture.setDevicePixelRatio(ratio);
        picture.fill(Qt::transparent);
        QPainter p(&picture);
        QColor veil = overlay.canvasColour;
        veil.setAlpha(200);
        p.setPen(Qt::NoPen);
        p.setBrush(veil);
        p.drawRoundedRect(at, pad, pad);
        p.setBrush(colour);
        p.drawRect(QRectF(at.left() + pad, at.center().y() - swatch / 2, swatch, swatch));
        p.setFont(overlay.font);
        p.setPen(overlay.text);
        p.drawText(QRectF(at.left() + swatch + pad * 2, at.top(), at.width(), at.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   text);
        // Painting must end before the cache takes its copy of the pixmap.
        p.end();
        QPixmapCache::insert(key, picture);
    }
    painter.drawPixmap(origin, picture);
    return box.right();
}

} // namespace LaneLabel
