/*
 * Gives out icons from the desktop's icon theme where it has the name, and otherwise shapes drawn
 * in the palette's button text colours. A drawn icon holds an engine that remembers a kind and two
 * colours; when asked for a pixmap, it scales a 16 x 16 grid to the size wanted and paints the
 * shape on it. The engine keeps no pixmaps, and its colours stay those of the palette the icon was
 * made with.
 */
#include "app/window/PaletteIcons.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPixmap>

namespace {

const char* themeName(PaletteIcons::Kind kind)
{
    using K = PaletteIcons::Kind;
    // There is no default, so a compiler can warn when a new kind has no name here; the return
    // after the switch is reached only by a value outside the enumeration.
    switch (kind) {
    case K::Play: return "media-playback-start";
    case K::Pause: return "media-playback-pause";
    case K::Stop: return "media-playback-stop";
    case K::Previous: return "media-skip-backward";
    case K::Next: return "media-skip-forward";
    case K::Back: return "media-seek-backward";
    case K::Forward: return "media-seek-forward";
    case K::ZoomIn: return "zoom-in";
    case K::ZoomOut: return "zoom-out";
    case K::Fit: return "zoom-fit-best";
    case K::Open: return "document-open";
    }
    return "";
}

// The tip is at x1 when pointing right and at x0 when pointing left, so x0 is the smaller either
// way. For Previous, (5, 13, false) puts the tip at (5, 8), touching the bar that spans x 3 to 5.
QPainterPath triangle(double x0, double x1, bool right)
{
    // On a 16 x 16 grid.
    QPainterPath p;
    if (right) {
        p.moveTo(x0, 3);
        p.lineTo(x1, 8);
        p.lineTo(x0, 13);
    } else {
        p.moveTo(x1, 3);
        p.lineTo(x0, 8);
        p.lineTo(x1, 13);
    }
    p.closeSubpath();
    return p;
}

// Draws on a 16 x 16 grid, scaled to the pixmap.
void paint(QPainter& p, PaletteIcons::Kind kind, const QColor& ink)
{
    using K = PaletteIcons::Kind;
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    switch (kind) {
    case K::Play: p.drawPath(triangle(4, 13, true)); break;
    case K::Pause:
        p.drawRect(QRectF(4, 3, 3, 10));
        p.drawRect(QRectF(9, 3, 3, 10));
        break;
    case K::Stop: p.drawRect(QRectF(4, 4, 8, 8)); break;
    case K::Previous:
        p.drawRect(QRectF(3, 3, 2, 10));
        p.drawPath(triangle(5, 13, false));
        break;
    case K::Next:
        p.drawPath(triangle(3, 11, true));
        p.drawRect(QRectF(11, 3, 2, 10));
        break;
    case K::Back:
        p.drawPath(triangle(1, 8, false));
        p.drawPath(triangle(8, 15, false));
        break;
    case K::Forward:
        p.drawPath(triangle(1, 8, true));
        p.drawPath(triangle(8, 15, true));
        break;
    case K::ZoomIn:
    case K::ZoomOut:
    case K::Fit: {
        // These shapes are outlines, so the solid brush without a pen set before the switch is
        // replaced.
        QPen pen(ink, 1.6);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        if (kind == K::Fit) {
            // Arrows out to the four corners.
            p.drawRect(QRectF(3, 5, 10, 6));
            p.drawLine(QPointF(1, 8), QPointF(3, 8));
            p.drawLine(QPointF(13, 8), QPointF(15, 8));
            break;
        }
        p.drawEllipse(QPointF(6.5, 6.5), 4.5, 4.5);
        p.drawLine(QPointF(10, 10), QPointF(14.5, 14.5));
        p.drawLine(QPointF(4.5, 6.5), QPointF(8.5, 6.5));
        // Both zoom kinds share the horizontal stroke; the vertical one turns the minus into a
        // plus.
        if (kind == K::ZoomIn)
            p.drawLine(QPointF(6.5, 4.5), QPointF(6.5, 8.5));
        break;
    }
    case K::Open: {
        QPainterPath folder;
        folder.moveTo(1.5, 4);
        folder.lineTo(6, 4);
        folder.lineTo(7.5, 5.5);
        folder.lineTo(14.5, 5.5);
        folder.lineTo(14.5, 13);
        folder.lineTo(1.5, 13);
        folder.closeSubpath();
        p.setPen(QPen(ink, 1.4));
        p.setBrush(Qt::NoBrush);
        p.drawPath(folder);
        break;
    }
    }
}

// Draws the shape afresh at each size and ratio asked for: crisp at any
// scale, never a small bitmap blown up.
class DrawnEngine : public QIconEngine {
public:
    DrawnEngine(PaletteIcons::Kind kind, const QColor& ink, const QColor& disabled)
        : m_kind(kind)
        , m_ink(ink)
        , m_disabled(disabled)
    {
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override
    {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // The largest centred square keeps the shape's proportions: a 32 x 24 rect gives side 24,
        // an x offset of 4 and a scale of 1.5.
        const double side = std::min(rect.width(), rect.height());
        painter->translate(rect.x() + (rect.width() - side) / 2, rect.y() + (rect.height() - side) / 2);
        painter->scale(side / 16.0, side / 16.0);
        ::paint(*painter, m_kind, mode == QIcon::Disabled ? m_disabled : m_ink);
        painter->restore();
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        // The pixmap is sized in device pixels while painting stays in logical units: size 24 at
        // scale 2 makes 48 x 48 pixels, and the ratio set next lets paint() work in a 24 x 24
        // rect.
        QPixmap pm(size * scale);
        pm.setDevicePixelRatio(scale);
        pm.fill(Qt::transparent);
        QPainter painter(&pm);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return pm;
    }

    QIconEngine* clone() const override { return new DrawnEngine(*this); }

private:
    PaletteIcons::Kind m_kind;
    QColor m_ink;
    QColor m_disabled;
};

} // namespace

QIcon PaletteIcons::drawn(Kind kind, const QPalette& palette)
{
    // The QIcon owns the engine. Both colours are read now, so after a palette change the icon has
    // to be made again to follow it.
    return QIcon(new DrawnEngine(kind, palette.color(QPalette::Active, QPalette::ButtonText),
                                 palette.color(QPalette::Disabled, QPalette::ButtonText)));
}

QIcon PaletteIcons::icon(Kind kind, const QPalette& palette)
{
    const QString name = QLatin1String(themeName(kind));
    if (QIcon::hasThemeIcon(name))
        return QIcon::fromTheme(name);
    return drawn(kind, palette);
}
