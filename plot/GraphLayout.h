#pragma once

#include <QFont>
#include <QPointF>
#include <QRect>
#include <QSize>
#include <QString>
#include <QTransform>

// Where the plot widget puts its parts and how its coordinates map onto
// each other, as one paint lays them out: the frame the flags leave for the
// canvas, the scrollbar strip taken from its top, the canvas under it, and
// the transforms between widget pixels, canvas pixels (origin at the
// canvas's bottom-left, the range pointing up), the world window and the
// scrollbar's overview of the whole domain.
//
// A plain value: computed from the widget's size, flags, font and window,
// kept by the widget between paints for its mouse handling. A window
// without a world transform (no width, no height, not finite) keeps the
// previous layout's; the overview transform is the one of the overview
// picture last drawn, so it is carried over until the widget sets a new one.
struct GraphLayout {
    struct Input {
        QSize size;
        bool title = false;
        bool domainLabel = false;
        bool rangeLabel = false;
        bool scrollBar = false;
        bool timeAxis = false;
        double lookScale = 1.0;
        QFont font;
        QString domainText; // the domain label, whose height sets the margins
        int scrollbarHeight = 0;
        double fromDomain = 0, toDomain = 0, fromRange = 0, toRange = 0;
    };

    // The canvas as the flags lay it out, before the scrollbar strip is
    // taken from it.
    static QRect frameFor(const Input& in);
    static GraphLayout compute(const Input& in, const GraphLayout& previous);

    // The world [fromDomain, toDomain] x [fromRange, toRange] over `canvas`
    // canvas pixels; false (and `toCanvas` untouched) when it has none.
    static bool worldTransform(QSize canvas, double fromDomain, double toDomain, double fromRange, double toRange,
                               QTransform* toCanvas);
    // Maps the whole domain [minDomain, maxDomain] over an overview picture
    // of `size`; false (nothing set) when that domain or the range is empty.
    bool setOverview(QSize size, double minDomain, double maxDomain, double fromRange, double toRange);

    QTransform worldToWidget() const { return worldToCanvas * canvasOrigin; }
    QPointF widgetToWorld(QPointF p) const { return canvasToWorld.map(widgetToCanvas.map(p)); }
    double domainToWidgetX(double x) const { return worldToWidget().map(QPointF(x, 0)).x(); }
    double scrollbarToDomain(QPointF p) const { return overviewToWorld.map(widgetToCanvas.map(p)).x(); }
    // The domain width of one canvas pixel.
    double xStep() const;
    // The scrollbar thumb over [from, to], by the overview transform.
    QRect thumbFor(double from, double to) const;

    QRect frame;
    QRect canvas;
    QRect scrollbar; // empty without the strip
    bool hasWorld = false; // this layout's window had a transform of its own
    QTransform canvasOrigin, widgetToCanvas;
    QTransform worldToCanvas, canvasToWorld;
    QTransform worldToOverview, overviewToWorld;
    QRect thumb; // as the paint drew it; empty without the strip
};
