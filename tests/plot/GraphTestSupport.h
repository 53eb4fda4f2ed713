/*
 * Gives the plot tests a Graph that can be inspected, a plot that records its use, and helpers to
 * render and to send input. TestGraph opens protected state and notes each paint before passing it
 * on. FixedPlot keeps the arguments and transform of each draw, so a test can check the mapping
 * without reading pixels. Rendering and input both run synchronously, so results can be read as
 * soon as a helper returns.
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

// The widget with its protected state opened up, as the player sees it.
class TestGraph : public Graph {
public:
    using Graph::Graph;
    using Graph::m_canvasToWorld;
    using Graph::m_clickPending;
    using Graph::m_controlFlags;
    using Graph::m_cursor;
    using Graph::m_drawFlags;
    using Graph::m_fromDomain;
    using Graph::m_fromRange;
    using Graph::m_legendPixmap;
    using Graph::m_maxDomain;
    using Graph::m_minDomain;
    using Graph::m_movingPlot;
    using Graph::m_overviewDirty;
    using Graph::m_overviewPixmap;
    using Graph::m_panning;
    using Graph::m_scrollDragging;
    using Graph::m_selecting;
    using Graph::m_selectionFrom;
    using Graph::m_selectionTo;
    using Graph::m_toDomain;
    using Graph::m_toRange;
    using Graph::m_worldToOverview;

    int paints = 0;
    QRect lastPainted; // the rectangle the last paint was asked for

    // Writes the members directly, without checking them or asking for a repaint, so even reversed
    // or undefined windows get through to the next paint.
    void setWindow(double fromD, double toD, double fromR, double toR)
    {
        m_fromDomain = fromD;
        m_toDomain = toD;
        m_fromRange = fromR;
        m_toRange = toR;
    }

protected:
    // Also runs for render and grab, not only for updates on screen, so those raise the count and
    // replace the rectangle too.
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
    // The transform is the painter's at the moment of the call and maps plot coordinates to pixels
    // of the target.
    struct Draw {
        double fromX, toX, fromY, toY, xStep;
        QTransform transform;
        bool toPixmap;
    };

    // A given flag is set when the plot is destroyed, so it has to outlive the plot.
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
        draws.push_back({fromX, toX, fromY, toY, xStep, painter->transform(),
            painter->device()->devType() == QInternal::Pixmap});
        LinePlot::draw(fromX, toX, fromY, toY, xStep, painter);
    }
    // Ignores the window and hands out all points, with last one past the end. The pointers hold
    // until points is changed.
    void visibleRange(double, double, double, const QPointF** first, const QPointF** last) override
    {
        *first = points.constData();
        *last = points.constData() + points.size();
    }
    // Takes the first point in list order, not the nearest, and leaves where untouched on a miss.
    // The probe area is kept either way.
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
    // Magenta shows up wherever neither the background nor the widget's painting reaches.
    image.fill(Qt::magenta);
    w.render(&image);
    return image;
}

// The canvas colour seen through the highlight at alpha 100.
inline QColor blended(const QColor& under, const QColor& tint)
{
    // Weights of 100 and 155 out of 255, with 127 added to round. Red 48 under a tint of 255 gives
    // (25500 + 7440 + 127) / 255 = 129.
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
    // A move carries no button of its own but reports the left one as held, so it acts as a drag.
    // A release reports none held, as Qt gives the state after the event.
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
    // The delta is the vertical angle, where 120 is one notch of a common wheel. The pixel delta
    // stays empty.
    QWheelEvent e(QPointF(pos), w.mapToGlobal(QPointF(pos)), QPoint(), QPoint(0, delta), Qt::NoButton, mods,
        Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&w, &e);
}
