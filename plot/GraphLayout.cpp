/*
 * Computes where the canvas and the scrollbar strip lie in the widget, and the transforms between
 * widget pixels, canvas pixels, world coordinates and the overview. compute() builds a new layout
 * from the input and carries over from the previous one what it can't or doesn't derive itself.
 * The overview's transforms change only through setOverview(), and thumbFor() depends on them.
 */
#include "GraphLayout.h"

#include <QFontMetrics>

#include <algorithm>
#include <cmath>

namespace {

// Spans are divided by and their transforms inverted, so zero, infinities and NaN are refused. A
// negative span passes.
bool usable(double v)
{
    return std::isfinite(v) && v != 0;
}

// Pixel coordinate of a double that may lie far outside the widget; keeps
// the conversion defined.
int toPixel(double v)
{
    // True for NaN only, which std::clamp would hand through to the conversion.
    if (!(v == v))
        return 0;
    return int(std::clamp(v, -1e7, 1e7));
}

} // namespace

QRect GraphLayout::frameFor(const Input& in)
{
    const QFontMetrics fm(in.font);
    const int W = in.size.width();
    const int H = in.size.height();
    if (!(in.title || in.domainLabel || in.rangeLabel))
        return QRect(0, 0, W, H);
    if (in.timeAxis && in.domainLabel && !in.rangeLabel) {
        // Ticks and their labels under the canvas; a margin as wide as half
        // a label on either side keeps the end labels whole.
        const int m = int(std::lround(4 * in.lookScale));
        // With a 16-pixel font at look scale 1 the canvas frame starts at y = 4, or at 24 with a
        // title. The axis takes 22 rows at the bottom. QRect's corner points are inclusive, hence
        // the -1 on the right and bottom.
        int top = m;
        if (in.title)
            top += fm.height() + m;
        const int axis = fm.height() + int(std::lround(6 * in.lookScale));
        return QRect(QPoint(m, top), QPoint(W - 1 - m, H - 1 - axis));
    }
    // One line height sets all four margins, whichever of the texts are on: h = 16 leaves 38
    // pixels on the left and 22 at the top.
    const int h = fm.size(Qt::TextSingleLine, in.domainText).height();
    return QRect(QPoint(2 * h + 6, h + 6), QPoint(W - h - 6, H - 2 * h - 6));
}

bool GraphLayout::worldTransform(QSize canvas, double fromDomain, double toDomain, double fromRange, double toRange,
                                 QTransform* toCanvas)
{
    const double wc = canvas.width();
    const double hc = canvas.height();
    const double domain = toDomain - fromDomain;
    const double range = toRange - fromRange;
    // On failure `toCanvas` is left untouched. A finite start and a finite span imply a finite
    // end, so the ends need no test. On success the lower left world corner maps to (0, 0) and y
    // runs negative upwards: with 10 to 20 over 500 pixels, 12 lands at x = 100.
    if (!(wc > 0 && hc > 0 && usable(domain) && usable(range) && std::isfinite(fromDomain) && std::isfinite(fromRange)))
        return false;
    *toCanvas = QTransform::fromTranslate(-fromDomain, -fromRange) * QTransform::fromScale(wc / domain, -hc / range);
    return true;
}

GraphLayout GraphLayout::compute(const Input& in, const GraphLayout& previous)
{
    GraphLayout l;
    l.frame = frameFor(in);
    l.canvas = l.frame;
    if (in.scrollBar) {
        // The strip is cut from the top of the frame: from row 4 with a height of 15 it covers
        // rows 4 to 18, and the canvas starts at 19.
        l.scrollbar = QRect(QPoint(l.frame.left(), l.frame.top()),
                            QPoint(l.frame.right(), l.frame.top() + in.scrollbarHeight - 1));
        l.canvas.setTop(l.frame.top() + in.scrollbarHeight);
    }
    l.canvasOrigin = QTransform::fromTranslate(l.canvas.left(), l.canvas.bottom());
    l.widgetToCanvas = l.canvasOrigin.inverted();
    l.hasWorld = worldTransform(l.canvas.size(), in.fromDomain, in.toDomain, in.fromRange, in.toRange, &l.worldToCanvas);
    if (l.hasWorld) {
        l.canvasToWorld = l.worldToCanvas.inverted();
    } else {
        // The last good transform stays for the mouse handling.
        l.worldToCanvas = previous.worldToCanvas;
        l.canvasToWorld = previous.canvasToWorld;
    }
    l.worldToOverview = previous.worldToOverview;
    l.overviewToWorld = previous.overviewToWorld;
    return l;
}

bool GraphLayout::setOverview(QSize size, double minDomain, double maxDomain, double fromRange, double toRange)
{
    const double domain = maxDomain - minDomain;
    const double range = toRange - fromRange;
    if (size.isEmpty() || !usable(domain) || !usable(range) || !std::isfinite(minDomain) || !std::isfinite(toRange))
        return false;
    // Unlike the canvas, the overview has its origin at the top left: toRange maps to y = 0 and
    // fromRange to the full height.
    worldToOverview = QTransform::fromTranslate(-minDomain, -toRange)
        * QTransform::fromScale(size.width() / domain, -size.height() / range);
    overviewToWorld = worldToOverview.inverted();
    return true;
}

double GraphLayout::xStep() const
{
    // The difference of two neighbouring pixels cancels the translation: 40 units over 800 pixels
    // give 0.05.
    return canvasToWorld.map(QPointF(1, 0)).x() - canvasToWorld.map(QPointF(0, 0)).x();
}

QRect GraphLayout::thumbFor(double from, double to) const
{
    const double xa = worldToOverview.map(QPointF(from, 0)).x();
    const double xb = worldToOverview.map(QPointF(to, 0)).x();
    // The right column is inclusive, so one is taken off: 100 to 150 in the overview covers 50
    // columns, 100 to 149, counted from the canvas's left edge.
    return QRect(QPoint(toPixel(canvas.left() + xa), scrollbar.top()),
                 QPoint(toPixel(canvas.left() + xb - 1), scrollbar.bottom()));
}
