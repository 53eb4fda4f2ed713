#include "CanvasLayer.h"

#include <QPainter>

#include <cmath>
#include <cstdlib>
#include <utility>

void CanvasLayer::update(const Drawn& drawn, const QTransform& world, QPoint corner, double origin, double xStep,
                         const DrawStrip& draw)
{
    const Look& look = drawn.look;
    const QSize canvas = look.canvas;
    const qreal ratio = look.ratio;
    const double domain = look.width;
    const QRectF whole(0, 0, canvas.width(), canvas.height());
    const bool sameLook = !m_image.isNull() && look == m_drawn.look;
    const double shift = sameLook ? drawn.column - m_drawn.column : 0.0;
    // A shift that is not a number (a window no column grid can hold) is
    // no shift: the canvas is drawn anew rather than converted to an int.
    if (!sameLook || !(std::fabs(shift) < m_image.width())) {
        // Opaque, like the canvas colour that fills it first: the layer is
        // copied onto the widget on every paint, and an image without alpha
        // is copied rather than blended.
        m_image = QImage((QSizeF(canvas) * ratio).toSize(), QImage::Format_RGB32);
        m_image.setDevicePixelRatio(ratio);
        m_start = 0;
        paint(world, corner, origin, origin + domain, whole, draw);
        ++m_fullPaints;
        m_drawn = drawn;
        return;
    }
    if (shift != 0) {
        // The pixels that stay in view stay where they are in the ring; the
        // columns that came in are drawn over the ones that left, with a
        // column's margin for the lines that join them.
        const int s = int(shift);
        const int w = m_image.width();
        const int keep = w - std::abs(s);
        m_start = ((m_start + s) % w + w) % w;
        const double margin = 2 + std::ceil(look.lookScale);
        const QRectF strip = s > 0 ? QRectF(keep / ratio - margin, 0, canvas.width() - keep / ratio + margin, canvas.height())
                                   : QRectF(0, 0, -s / ratio + margin, canvas.height());
        paint(world, corner, origin + (strip.left() - 2) * xStep, origin + (strip.right() + 2) * xStep, strip & whole,
              draw);
        ++m_partialPaints;
    }
    if (drawn.data != m_drawn.data) {
        // New data only ever extends a plot: what it drew before its old
        // end stays, apart from the last bucket, which a few pixels' margin
        // takes in.
        const std::vector<PlotData>& old = m_drawn.data;
        double from = origin + domain;
        bool grown = drawn.data.size() == old.size();
        for (size_t i = 0; grown && i < drawn.data.size(); ++i) {
            if (drawn.data[i] == old[i])
                continue;
            grown = drawn.data[i].revision > old[i].revision && drawn.data[i].extent >= old[i].extent;
            from = std::min(from, old[i].extent);
        }
        const double x0 = grown ? std::floor((from - origin) / xStep) - 3 : 0;
        if (x0 < canvas.width()) {
            const QRectF strip(std::max(0.0, x0), 0, canvas.width() - std::max(0.0, x0), canvas.height());
            paint(world, corner, origin + (strip.left() - 2) * xStep, origin + domain, strip, draw);
            ++(strip.left() > 0 ? m_partialPaints : m_fullPaints);
        }
    }
    m_drawn = drawn;
}

void CanvasLayer::draw(QPainter& painter, const QPoint& at) const
{
    // The ring's two runs side by side: the canvas's left part from the
    // start column on, its right part from the image's left edge.
    const int w = m_image.width();
    const int h = m_image.height();
    const qreal ratio = m_image.devicePixelRatio();
    const int first = w - m_start;
    painter.drawImage(QPointF(at), m_image, QRectF(m_start, 0, first, h));
    if (m_start > 0)
        painter.drawImage(QPointF(at) + QPointF(first / ratio, 0), m_image, QRectF(0, 0, m_start, h));
}

void CanvasLayer::paint(const QTransform& world, QPoint corner, double fromX, double toX, const QRectF& clip,
                        const DrawStrip& draw)
{
    // `clip` is in canvas pixels; the ring holds canvas column x at image
    // column x + start, wrapped at the image's width. A strip across the
    // wrap is drawn in its two places.
    const qreal ratio = m_image.devicePixelRatio();
    const double width = m_image.width() / ratio;
    const double start = m_start / ratio;
    const QRectF before = clip & QRectF(0, clip.top(), width - start, clip.height());
    const QRectF after = clip & QRectF(width - start, clip.top(), start, clip.height());
    for (const auto& [run, shift] : {std::pair {before, start}, std::pair {after, start - width}}) {
        if (run.isEmpty())
            continue;
        QPainter painter(&m_image);
        painter.translate(shift, 0);
        painter.setClipRect(run);
        // The layer is the canvas alone: widget pixels moved to its corner,
        // then along the ring.
        draw(painter, world * QTransform::fromTranslate(shift - corner.x(), -corner.y()), fromX, toX, run);
    }
}

void CanvasLayer::drawTexts(QPainter& painter, const QPoint& at, const OverlayKey& key, const QRegion& repaint,
                            const DrawTexts& texts)
{
    if (!m_overlay.isNull() && key == m_overlayKey) {
        painter.drawImage(at, m_overlay);
    } else if (m_hasDirectKey && key == m_directKey) {
        const QSize canvas = key.look.canvas;
        const qreal ratio = key.look.ratio;
        m_overlay = QImage((QSizeF(canvas) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        m_overlay.setDevicePixelRatio(ratio);
        m_overlay.fill(Qt::transparent);
        QPainter overlay(&m_overlay);
        texts(overlay, QRegion());
        overlay.end();
        m_overlayKey = key;
        painter.drawImage(at, m_overlay);
    } else {
        m_overlay = QImage();
        painter.save();
        painter.setClipRect(QRect(at, key.look.canvas), Qt::IntersectClip);
        painter.translate(at);
        texts(painter, repaint);
        painter.restore();
        m_directKey = key;
        m_hasDirectKey = true;
    }
}
