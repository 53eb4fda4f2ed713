/*
 * Gives the widget tests a graph whose inner state can be read, a plot that logs how it was drawn,
 * and helpers that paint a widget and feed it input. A test puts a FixedPlot into a TestGraph,
 * drives it with the helpers and then compares counters, records or pixels. Mouse and wheel events
 * go through sendEvent, which returns only after the widget has handled them, so state can be
 * checked on the next line. Positions are in widget pixels.
 */
#pragma once

#include "plot/Graph.h"
#include "plot/LinePlot.h"

#include <QCoreApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QVector>
#include <QWheelEvent>

#include <vector>

// The widget with what a subclass sees of its state opened up.
class TestGraph : public Graph {
public:
    using Graph::Graph;
    using Graph::canvasLayer;
    using Graph::isGestureIdle;
    using Graph::graphLayout;
    using Graph::legendPixmap;
    using Graph::movingPlot;
    using Graph::overviewPixmap;
    using Graph::storeFlags;

    int paints = 0;
    QRect lastPainted; // the rectangle the last paint was asked for

    void setWindow(double fromD, double toD, double fromR, double toR)
    {
        setFromDomain(fromD);
        setToDomain(toD);
        setFromRange(fromR);
        setToRange(toR);
    }

    double selectionFrom()
    {
        // The 0 set here is what comes back if selection() writes nothing. The end not asked for
        // is passed as null.
        double from = 0;
        selection(&from, nullptr);
        return from;
    }
    double selectionTo()
    {
        double to = 0;
        selection(nullptr, &to);
        return to;
    }

    // A paint with the scrollbar strip draws the overview, which is then
    // clean; the flags are left as they were.
    void drawOverview()
    {
        // The render goes through paintEvent, so it also raises `paints` and overwrites
        // `lastPainted`; a test that counts paints must take its starting count after this call.
        // The image itself is thrown away.
        const int flags = int(drawFlags());
        storeFlags(flags | DrawScrollBar, int(controlFlags()));
        QImage image(size(), QImage::Format_ARGB32);
        render(&image);
        storeFlags(flags, int(controlFlags()));
    }

protected:
    void paintEvent(QPaintEvent* e) override
    {
        ++paints;
        lastPainted = e->rect();
        Graph::paintEvent(e);
    }
};

// A polyline through fixed points that records every draw and accepts a hit
// when one of its points lies in the probe square.
class FixedPlot : public LinePlot {
public:
    struct Draw {
        double fromX, toX, fromY, toY, xStep;
        QTransform transform;
        bool toPixmap;
    };

    // `destroyed` is optional. When given, the bool must outlive the plot, because the destructor
    // writes to it.
    FixedPlot(const QString& name, QVector<QPointF> points, bool* destroyed = nullptr)
        : LinePlot(name)
        , points(std::move(points))
        , destroyed(destroyed)
    {
    }
    ~FixedPlot() override
    {
        if (destroyed)
            *destroyed = true;
    }

    void draw(double fromX, double toX, double fromY, double toY, double xStep, QPainter* painter) override
    {
        // Recorded ahead of the base call, so the entry holds the transform as the caller set it.
        draws.push_back({fromX, toX, fromY, toY, xStep, painter->transform(),
            painter->device()->devType() == QInternal::Pixmap});
        LinePlot::draw(fromX, toX, fromY, toY, xStep, painter);
    }
    // Ignores the window and the step and hands out all points. The pointers lead into `points`,
    // so changing that vector invalidates them.
    void visibleRange(double, double, double, const QPointF** first, const QPointF** last) override
    {
        *first = points.constData();
        *last = points.constData() + points.size();
    }
    // The first match in list order wins, not the nearest. `where` is written only on a hit, while
    // `lastArea` is kept for misses too.
    bool hitTest(const QRectF& area, QPointF* where) override
    {
        lastArea = area;
        for (const QPointF& p : points) {
            if (area.contains(p)) {
                *where = p;
                return true;
            }
        }
        return false;
    }

    int pixmapDraws() const
    {
        int n = 0;
        for (const Draw& d : draws)
            n += d.toPixmap;
        return n;
    }

    QVector<QPointF> points;
    std::vector<Draw> draws;
    QRectF lastArea;
    bool* destroyed;
};

inline QImage renderGraph(QWidget& w)
{
    QImage image(w.size(), QImage::Format_ARGB32);
    // A fresh QImage holds undefined pixels; after the fill, a pixel nobody painted shows as
    // magenta.
    image.fill(Qt::magenta);
    w.render(&image);
    return image;
}

// The canvas colour seen through the highlight at alpha 100.
inline QColor blended(const QColor& under, const QColor& tint)
{
    // The weights 100 and 155 add up to 255, and 127 rounds to nearest: 200 under a tint of 0
    // gives 31127 / 255 = 122, where plain division would give 121.
    auto mix = [](int u, int t) { return (t * 100 + u * 155 + 127) / 255; };
    return QColor(mix(under.red(), tint.red()), mix(under.green(), tint.green()), mix(under.blue(), tint.blue()));
}

inline bool near(QRgb pixel, const QColor& c, int tolerance = 2)
{
    return std::abs(qRed(pixel) - c.red()) <= tolerance && std::abs(qGreen(pixel) - c.green()) <= tolerance
        && std::abs(qBlue(pixel) - c.blue()) <= tolerance;
}

inline void sendMouse(QWidget& w, QEvent::Type type, QPoint pos, Qt::KeyboardModifiers mods = {})
{
    // As in Qt's own events, a move names no button of its own but lists those held, and a release
    // names the button but no longer lists it. Each move sent here is therefore a drag with the
    // left button down.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, QPointF(pos), w.mapToGlobal(QPointF(pos)), button, buttons, mods);
    QCoreApplication::sendEvent(&w, &e);
}

inline void press(QWidget& w, QPoint pos, Qt::KeyboardModifiers mods = {})
{
    sendMouse(w, QEvent::MouseButtonPress, pos, mods);
}

inline void move(QWidget& w, QPoint pos, Qt::KeyboardModifiers mods = {})
{
    sendMouse(w, QEvent::MouseMove, pos, mods);
}

inline void release(QWidget& w, QPoint pos, Qt::KeyboardModifiers mods = {})
{
    sendMouse(w, QEvent::MouseButtonRelease, pos, mods);
}

inline void wheel(QWidget& w, QPoint pos, int delta, Qt::KeyboardModifiers mods = {})
{
    // `delta` is the vertical angle in eighths of a degree, 120 for one notch of a common wheel.
    // The pixel delta stays null.
    QWheelEvent e(QPointF(pos), w.mapToGlobal(QPointF(pos)), QPoint(), QPoint(0, delta), Qt::NoButton, mods,
        Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&w, &e);
}
