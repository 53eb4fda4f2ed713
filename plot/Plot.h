#pragma once

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QString>

class Graph;
class QPainter;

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
};
