#pragma once

#include <QColor>
#include <QFont>
#include <QTransform>
#include <QPointF>
#include <QRectF>
#include <QRegion>
#include <QString>

class Graph;
class QPainter;
class TextCache;

// What a plot needs to draw text and marks in pixels over the canvas, after
// every plot has drawn through the world transform.
struct PlotOverlay {
    QTransform toDevice; // plot coordinates to the painter's pixels
    QRectF canvas; // in the painter's pixels
    QFont font;
    QColor text; // readable over the canvas
    QColor canvasColour;
    double lookScale = 1.0; // line widths and marks grow with it
    bool laneLabels = false; // draw the lane's label, when it has one
    TextCache* texts = nullptr; // the widget's, for `font`; may be null
    // What the paint repaints, in the painter's pixels; empty: everything.
    // A plot may leave out what lies wholly outside it.
    QRegion repaint;
    bool repaints(const QRectF& r) const { return repaint.isEmpty() || repaint.intersects(r.toAlignedRect()); }
};

// Something the plot widget draws over its world window: the domain is time
// in seconds, the range is in plot units. The widget owns its plots once
// added and places each one vertically by `scale` and `offset` before its
// world transform.
//
// Plots are used on the GUI thread; see LinearPlot for the one exception.
class Plot {
public:
    explicit Plot(const QString& name);
    virtual ~Plot();

    Plot(const Plot&) = delete;
    Plot& operator=(const Plot&) = delete;

    // The visible domain and range, the domain width of one device pixel,
    // and a painter that already maps plot coordinates to device pixels.
    virtual void draw(double fromX, double toX, double fromY, double toY, double xStep, QPainter* painter) = 0;
    // `area` is the 10 x 10 pixel square around the pointer, in plot
    // coordinates; on a hit, `where` receives the point hit.
    virtual bool hitTest(const QRectF& area, QPointF* where);
    virtual QString tooltip(double x, double y);
    // Text and marks in pixels, drawn after all plots; nothing by default.
    virtual void drawOverlay(QPainter& painter, const PlotOverlay& overlay);
    // What the data drawn has become: a change means the cached drawing of
    // the plot is stale. `extent` receives the domain the data reaches.
    virtual quint64 revision(double* extent) const;
    // Whether the legend lists the plot; a shading that is not data of its
    // own stays out of it.
    virtual bool listed() const { return true; }

    // A short name shown in the plot's lane ("Leg 1 - left").
    const QString& laneLabel() const { return m_laneLabel; }
    void setLaneLabel(const QString& label) { m_laneLabel = label; }

    const QColor& colour() const { return m_colour; }
    void setColour(const QColor& colour) { m_colour = colour; }
    const QString& name() const { return m_name; }
    bool isVisible() const { return m_visible; }
    void setVisible(bool visible) { m_visible = visible; }
    Graph* graph() const { return m_graph; }
    void setGraph(Graph* graph) { m_graph = graph; }
    int z() const { return m_z; }
    void setZ(int z) { m_z = z; }
    double offset() const { return m_offset; }
    void setOffset(double offset) { m_offset = offset; }
    double scale() const { return m_scale; }
    void setScale(double scale) { m_scale = scale; }

protected:
    QColor m_colour;
    QString m_name;
    bool m_visible = true;
    Graph* m_graph = nullptr;
    int m_z = 0;
    double m_offset = 0.0;
    double m_scale = 1.0;
    QString m_laneLabel;
};
