#pragma once

#include "CanvasLayer.h"
#include "GraphLayout.h"
#include "TextCache.h"

#include <QColor>
#include <QElapsedTimer>
#include <QImage>
#include <QList>
#include <QPixmap>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRegion>
#include <QString>
#include <QTransform>
#include <QWidget>

#include <utility>
#include <vector>

class GraphCursor;
class Plot;
class QPainter;
class QTimer;

// The plot widget: any number of plots drawn over a world window, the
// domain (x) growing to the right and the range (y) upwards, with optional
// title, labels and end values, axis lines, a horizontal grid, a legend, a
// scrollbar strip with an overview of the whole domain, a cursor, a
// selection highlight and tooltips. The mouse and the wheel pan, zoom,
// select, click, scroll and move or scale single plots; `drawFlags` chooses
// what is drawn and `controlFlags` which gestures are active.
//
// Ownership: the widget owns every plot given to addPlot(). The cursor is
// set and owned by the subclass; the widget only draws it.
// Threads: GUI thread only.
//
// For subclasses (the player): the state is private; the window, the
// bounds and the flags are changed through the setters, which store
// without repainting unless they say otherwise, and a window outside the
// bounds is pulled back inside by the next paint. setOverviewDirty() after
// a plot's data changed makes the next paint redraw the scrollbar overview.
// The signals clicked() and scrollReleased() carry world coordinates.
// The transforms are those of the last paint; mouse handling relies on them.
// The geometry of that paint is a GraphLayout value; the cached drawing of
// the canvas (and of the plots' texts over it) is a CanvasLayer.
class Graph : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString domainLabel READ domainLabel WRITE setDomainLabel)
    Q_PROPERTY(QString rangeLabel READ rangeLabel WRITE setRangeLabel)
    Q_PROPERTY(QString title READ title WRITE setTitle)
    Q_PROPERTY(QString canvasColor READ canvasColor WRITE setCanvasColor)
    Q_PROPERTY(double fromRange READ fromRange WRITE setFromRange)
    Q_PROPERTY(double toRange READ toRange WRITE setToRange)
    Q_PROPERTY(double fromDomain READ fromDomain WRITE setFromDomain)
    Q_PROPERTY(double toDomain READ toDomain WRITE setToDomain)
    Q_PROPERTY(double minDomain READ minDomain WRITE setMinDomain)
    Q_PROPERTY(double maxDomain READ maxDomain WRITE setMaxDomain)
    Q_PROPERTY(double gridResolution READ gridResolution WRITE setGridResolution)
    Q_PROPERTY(bool dragEnabled READ dragEnabled WRITE setDragEnabled)
    Q_PROPERTY(DrawFlags drawFlags READ drawFlags WRITE setDrawFlags)
    Q_PROPERTY(ControlFlags controlFlags READ controlFlags WRITE setControlFlags)
    Q_PROPERTY(int scrollbarHeight READ scrollbarHeight WRITE setScrollbarHeight)
    Q_PROPERTY(QString scrollbarColor READ scrollbarColor WRITE setScrollbarColor)

public:
    enum DrawFlag {
        DrawAxis = 0x1,
        DrawTitle = 0x2,
        DrawRangeLabel = 0x4,
        DrawLegend = 0x8,
        DrawCursor = 0x10, // kept for the host; the cursor is drawn whenever one is set
        DrawHGrid = 0x20,
        DrawDomainLabel = 0x40,
        DrawLabels = 0x44,
        DrawScrollBar = 0x80,
        DrawTooltips = 0x100,
    };
    Q_DECLARE_FLAGS(DrawFlags, DrawFlag)
    Q_FLAG(DrawFlags)

    enum ControlFlag {
        ControlPanDomain = 0x1,
        ControlPanRange = 0x2,
        ControlHighlight = 0x4,
        ControlZoom = 0x8,
        ControlOffset = 0x10,
        ControlScale = 0x20,
    };
    Q_DECLARE_FLAGS(ControlFlags, ControlFlag)
    Q_FLAG(ControlFlags)

    explicit Graph(QWidget* parent = nullptr, Qt::WindowFlags f = {});
    ~Graph() override;

    QString domainLabel() const { return m_domainLabel; }
    QString rangeLabel() const { return m_rangeLabel; }
    QString title() const { return m_title; }
    // "#rrggbb", lower-case hexadecimal.
    QString canvasColor() const;
    QString scrollbarColor() const;
    double fromRange() const { return m_fromRange; }
    double toRange() const { return m_toRange; }
    double fromDomain() const { return m_fromDomain; }
    double toDomain() const { return m_toDomain; }
    double minDomain() const { return m_minDomain; }
    double maxDomain() const { return m_maxDomain; }
    double gridResolution() const { return m_gridResolution; }
    bool dragEnabled() const { return m_dragEnabled; }
    DrawFlags drawFlags() const { return DrawFlags::fromInt(m_drawFlags); }
    ControlFlags controlFlags() const { return ControlFlags::fromInt(m_controlFlags); }
    int scrollbarHeight() const { return m_scrollbarHeight; }

    // Takes ownership; keeps `plots` sorted by z (stable), rebuilds the
    // legend and marks the overview dirty.
    void addPlot(Plot* p);
    // The first plot named exactly `name`, or null.
    Plot* findPlot(const QString& name) const;
    // Deletes every plot and the legend. No repaint.
    void clearPlots();
    const QList<Plot*>& plots() const { return m_plots; }

    // The first plot (in list order, visible or not) whose hit test accepts
    // the 10 x 10 pixel square around the widget point `pos`; `where`, if
    // given, receives the point the plot reports.
    Plot* plotAt(QPoint pos, QPointF* where = nullptr);
    // The tooltip of the plot under `pos`, when tooltips are drawn.
    bool tooltipAt(QPoint pos, QString* text);

    GraphCursor* graphCursor() const { return m_cursor; }
    void setGraphCursor(GraphCursor* cursor) { m_cursor = cursor; }
    bool isScrollDragging() const { return m_scrollDragging; }
    bool isOverviewDirty() const { return m_overviewDirty; }
    void setOverviewDirty()
    {
        m_overviewDirty = true;
        m_overviewOnlyGrew = false;
    }
    QRect canvasRect() const { return m_layout.canvas; }
    QRect scrollbarRect() const { return m_layout.scrollbar; }

    // The domain is time in seconds: with DrawDomainLabel, an axis of round
    // ticks labelled "h:mm:ss" with faint grid lines takes the place of the
    // two end values, and the canvas takes the room the labels leave.
    void setTimeAxis(bool on);
    bool timeAxis() const { return m_timeAxis; }
    // Line widths, marks and margins in pixels grow by this factor (a big
    // exported picture); the font is the widget's own.
    void setLookScale(double scale);
    double lookScale() const { return m_lookScale; }
    // World to widget pixels, by the last paint.
    QTransform worldToWidget() const { return m_layout.worldToWidget(); }
    // The pixel column of a domain value on the canvas, by the last paint.
    double domainToWidgetX(double x) const;
    // Repaints what a cursor move from `from` to `to` touches: the strip
    // between them when the window stayed, the whole widget otherwise.
    void updateCursorStrip(double from, double to);
    // Repaints what a move of the window (its width kept, the bounds and the
    // data unchanged) touches, rather than the whole widget.
    void updateWindowMove();
    // Paints of the cached layer since the widget was made, for the
    // benchmarks and tests: how often the plots were drawn in full and in
    // part.
    int fullLayerPaints() const { return m_layer.fullPaints(); }
    int partialLayerPaints() const { return m_layer.partialPaints(); }

signals:
    void clicked(double x, double y);
    void scrollReleased(double x);

public slots:
    void setDomainLabel(QString l);
    void setRangeLabel(QString l);
    void setTitle(QString l);
    void setFromDomain(double d);
    void setFromRange(double r);
    void setToDomain(double d);
    void setToRange(double r);
    void setFromDomain(int d);
    void setFromRange(int r);
    void setToDomain(int d);
    void setToRange(int r);
    void setDragEnabled(bool d);
    void setSelection(double f, double t);
    void selection(double* f, double* t);
    void setDrawFlags(int f);
    void setControlFlags(int f);
    void zoomToSelection();
    void setGridResolution(int r);
    void setGridResolution(double r);
    void setMinDomain(double d);
    void setMaxDomain(double d);
    void setCanvasColor(QString c);
    void setScrollbarHeight(int h);
    void setScrollbarColor(QString c);

protected:
    bool event(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

    // Widget pixel to world coordinates, through the last paint's transforms.
    QPointF widgetToWorld(QPointF p) const;
    // Domain value of a widget pixel in the scrollbar strip.
    double scrollbarToDomain(QPointF p) const;
    // Stores both flag sets without painting, for a subclass that changes
    // them together and paints once.
    void storeFlags(int drawFlags, int controlFlags);
    // What the last paint laid out and drew, and the gesture under way, for
    // a subclass that looks at them (the tests do).
    const GraphLayout& graphLayout() const { return m_layout; }
    const CanvasLayer& canvasLayer() const { return m_layer; }
    const QPixmap& legendPixmap() const { return m_legendPixmap; }
    const QPixmap& overviewPixmap() const { return m_overviewPixmap; }
    Plot* movingPlot() const { return m_movingPlot; }
    // No pan, selection, scrollbar drag or click is under way.
    bool isGestureIdle() const { return !m_panning && !m_selecting && !m_scrollDragging && !m_clickPending; }

private:
    QString m_domainLabel;
    QString m_rangeLabel;
    QString m_title;
    double m_fromDomain;
    double m_fromRange;
    double m_toDomain;
    double m_toRange;
    double m_selectionFrom;
    double m_selectionTo;
    double m_minDomain;
    double m_maxDomain;
    double m_gridResolution;
    GraphLayout m_layout; // as the last paint laid the widget out
    QPixmap m_overviewPixmap;
    QPixmap m_legendPixmap;
    QColor m_canvasColor;
    QColor m_scrollbarColor;
    int m_drawFlags;
    int m_controlFlags;
    int m_scrollbarHeight;
    QList<Plot*> m_plots;
    QPoint m_lastPos;
    bool m_panning;
    bool m_selecting;
    bool m_scrollDragging;
    bool m_clickPending;
    bool m_dragEnabled;
    bool m_overviewDirty;
    // The overview is dirty only because the domain grew: it is drawn again
    // at most every OverviewIntervalMs, the timer asking for the paint.
    static constexpr qint64 OverviewIntervalMs = 200;
    bool m_overviewOnlyGrew = false;
    QElapsedTimer m_overviewDrawn;
    QTimer* m_overviewTimer = nullptr;
    GraphCursor* m_cursor;
    Plot* m_movingPlot;

    // The plot hit at `pos`, asked in list order or from the top down.
    Plot* hitPlot(QPoint pos, QPointF* where, bool topFirst);
    GraphLayout::Input layoutInput() const;
    // `frame` is the canvas before the scrollbar strip is taken from it.
    void paintGraph(QPainter& painter, const QRect& frame);
    // Draws title and labels as the flags ask, around that canvas.
    void drawFrameTexts(QPainter& painter);
    void drawEndValues(QPainter& painter, const QRect& canvas);
    // The canvas from the cached layer; false when the window has no world
    // transform (the canvas is then only filled).
    bool drawCanvas(QPainter& painter, const QRect& canvas);
    // Through the world transform, over the canvas.
    void drawCursorAndSelection(QPainter& painter);
    void clampWindow();
    void updateOverview();
    void rebuildLegend();
    // Draws every visible plot through `world` (plot placement added per plot).
    void drawPlots(QPainter& painter, const QTransform& world, double fromX, double toX, double xStep);
    QColor highlightColor() const;
    QColor textColour() const;
    void drawTimeAxis(QPainter& painter, const QRect& canvas);
    // The plots' text and marks in pixels over the layer, the painter's
    // origin at the canvas's corner; `world` maps to its pixels and
    // `repaint` (in them; empty: all) bounds what is drawn.
    void drawOverlays(QPainter& painter, const QRect& canvas, const QTransform& world, const QRegion& repaint);
    // The background, axis, grid and plots of a strip of the layer.
    void drawLayerStrip(QPainter& painter, const QTransform& world, double fromX, double toX, double xStep,
                        const QRectF& clip);
    CanvasLayer::Look layerLook(const QRect& canvas, qreal ratio) const;
    std::vector<CanvasLayer::PlotData> dataState() const;

    // The narrowest window a paint draws, in domain units (a millisecond).
    static constexpr double MinimumWindow = 1e-3;
    bool m_timeAxis = false;
    double m_lookScale = 1.0;
    CanvasLayer m_layer;
    QRegion m_paintRegion; // what the paint under way repaints
    TextCache m_texts; // for the widget's font
};

Q_DECLARE_OPERATORS_FOR_FLAGS(Graph::DrawFlags)
Q_DECLARE_OPERATORS_FOR_FLAGS(Graph::ControlFlags)
