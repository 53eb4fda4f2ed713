#include "Graph.h"

#include "Plot.h"

#include <QResizeEvent>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

QString colorText(const QColor& c)
{
    return QStringLiteral("#%1%2%3")
        .arg(c.red(), 2, 16, QLatin1Char('0'))
        .arg(c.green(), 2, 16, QLatin1Char('0'))
        .arg(c.blue(), 2, 16, QLatin1Char('0'));
}

} // namespace

Graph::Graph(QWidget* parent, Qt::WindowFlags f)
    : QWidget(parent, f)
    , m_domainLabel(QStringLiteral("Domain Label"))
    , m_rangeLabel(QStringLiteral("Range Label"))
    , m_title(QStringLiteral("Title of the Graph"))
    , m_fromDomain(-20)
    , m_fromRange(-20)
    , m_toDomain(20)
    , m_toRange(20)
    , m_selectionFrom(0)
    , m_selectionTo(0)
    , m_minDomain(-1e9)
    , m_maxDomain(1e9)
    , m_gridResolution(0)
    , m_canvasColor(Qt::white)
    , m_scrollbarColor(Qt::black)
    , m_drawFlags(0)
    , m_controlFlags(0)
    , m_scrollbarHeight(15)
    , m_panning(false)
    , m_selecting(false)
    , m_scrollDragging(false)
    , m_clickPending(false)
    , m_dragEnabled(true)
    , m_overviewDirty(true)
    , m_cursor(nullptr)
    , m_movingPlot(nullptr)
{
    // Moves arrive without a pressed button: a Shift-move of a plot goes on
    // after the release, until the first move without Shift.
    setAttribute(Qt::WA_MouseTracking);
    // Every paint covers the widget (see paintEvent), so its parent is not
    // painted under it first: a following window repaints the canvas many
    // times a second.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_overviewTimer = new QTimer(this);
    m_overviewTimer->setSingleShot(true);
    connect(m_overviewTimer, &QTimer::timeout, this, [this] { update(m_layout.scrollbar); });
}

Graph::~Graph()
{
    qDeleteAll(m_plots);
}

QString Graph::canvasColor() const
{
    return colorText(m_canvasColor);
}

QString Graph::scrollbarColor() const
{
    return colorText(m_scrollbarColor);
}

void Graph::addPlot(Plot* p)
{
    if (!p)
        return;
    m_plots.append(p);
    std::stable_sort(m_plots.begin(), m_plots.end(), [](const Plot* a, const Plot* b) { return a->z() < b->z(); });
    p->setGraph(this);
    rebuildLegend();
    setOverviewDirty();
    update();
}

Plot* Graph::findPlot(const QString& name) const
{
    for (Plot* p : m_plots) {
        if (p->name() == name)
            return p;
    }
    return nullptr;
}

void Graph::clearPlots()
{
    // A plot move in progress must not outlive its plot.
    m_movingPlot = nullptr;
    const QList<Plot*> plots = std::exchange(m_plots, {});
    qDeleteAll(plots);
    // A legend of plots that are gone would still name them.
    m_legendPixmap = QPixmap();
}

void Graph::setDomainLabel(QString l)
{
    m_domainLabel = l;
    repaint();
}

void Graph::setRangeLabel(QString l)
{
    m_rangeLabel = l;
    repaint();
}

void Graph::setTitle(QString l)
{
    m_title = l;
    repaint();
}

void Graph::setFromDomain(double d)
{
    m_fromDomain = d;
}

void Graph::setFromRange(double r)
{
    m_fromRange = r;
}

void Graph::setToDomain(double d)
{
    m_toDomain = d;
}

void Graph::setToRange(double r)
{
    m_toRange = r;
}

void Graph::setFromDomain(int d)
{
    m_fromDomain = d;
}

void Graph::setFromRange(int r)
{
    m_fromRange = r;
}

void Graph::setToDomain(int d)
{
    m_toDomain = d;
}

void Graph::setToRange(int r)
{
    m_toRange = r;
}

void Graph::setDragEnabled(bool d)
{
    m_dragEnabled = d;
}

void Graph::setSelection(double f, double t)
{
    m_selectionFrom = f;
    m_selectionTo = t;
}

void Graph::selection(double* f, double* t)
{
    if (f)
        *f = m_selectionFrom;
    if (t)
        *t = m_selectionTo;
}

void Graph::setDrawFlags(int f)
{
    m_drawFlags = f;
    repaint();
}

void Graph::setControlFlags(int f)
{
    m_controlFlags = f;
    repaint();
}

void Graph::storeFlags(int drawFlags, int controlFlags)
{
    m_drawFlags = drawFlags;
    m_controlFlags = controlFlags;
}

void Graph::zoomToSelection()
{
    if (m_selectionTo == m_selectionFrom)
        return;
    m_fromDomain = m_selectionFrom;
    m_toDomain = m_selectionTo;
    m_selectionFrom = m_selectionTo = 0;
    update();
}

void Graph::setGridResolution(int r)
{
    m_gridResolution = r;
    repaint();
}

void Graph::setGridResolution(double r)
{
    m_gridResolution = r;
    repaint();
}

void Graph::setMinDomain(double d)
{
    if (d == m_minDomain)
        return;
    setOverviewDirty();
    m_minDomain = d;
}

void Graph::setMaxDomain(double d)
{
    if (d == m_maxDomain)
        return;
    // A call that grows (a download under way, a block at a time) has its
    // overview drawn again a few times a second rather than for every block.
    m_overviewOnlyGrew = (!m_overviewDirty || m_overviewOnlyGrew) && d > m_maxDomain && std::isfinite(m_maxDomain);
    m_overviewDirty = true;
    m_maxDomain = d;
}

void Graph::setCanvasColor(QString c)
{
    m_canvasColor.setNamedColor(c);
    setOverviewDirty();
    repaint();
}

void Graph::setScrollbarHeight(int h)
{
    m_scrollbarHeight = h;
}

void Graph::setScrollbarColor(QString c)
{
    m_scrollbarColor.setNamedColor(c);
    setOverviewDirty();
}

void Graph::setTimeAxis(bool on)
{
    m_timeAxis = on;
    update();
}

void Graph::setLookScale(double scale)
{
    m_lookScale = std::isfinite(scale) && scale > 0 ? scale : 1.0;
    update();
}

double Graph::domainToWidgetX(double x) const
{
    return m_layout.domainToWidgetX(x);
}

void Graph::updateCursorStrip(double from, double to)
{
    // The window the last paint drew: the cursor alone moved within it.
    const QRect canvas = m_layout.canvas;
    if (canvas.isEmpty() || m_layer.isNull()) {
        update();
        return;
    }
    const double a = domainToWidgetX(from);
    const double b = domainToWidgetX(to);
    if (!std::isfinite(a) || !std::isfinite(b)) {
        update();
        return;
    }
    // A cursor far outside the canvas (a window zoomed in far from it)
    // stands at the canvas's edge: its pixel may lie beyond any int.
    const double pad = std::ceil(2 * m_lookScale) + 1;
    const double left = std::max(std::floor(std::min(a, b)) - pad, double(canvas.left()));
    const double right = std::min(std::ceil(std::max(a, b)) + pad, double(canvas.right()));
    if (left > right)
        return;
    update(QRect(QPoint(int(left), canvas.top()), QPoint(int(right), canvas.bottom())));
}

void Graph::updateWindowMove()
{
    const QRect canvas = m_layout.canvas;
    if (canvas.isEmpty() || m_layer.isNull() || m_overviewDirty || m_fromDomain < m_minDomain
        || m_toDomain > m_maxDomain) {
        update();
        return;
    }
    // The canvas and what stands under it: the axis, its labels, the end
    // values. Above it only the scrollbar's thumb moves, by a pixel now and
    // then; the overview under it stays.
    update(QRect(QPoint(0, canvas.top()), QPoint(width() - 1, height() - 1)));
    if (!m_layout.scrollbar.isEmpty() && (m_drawFlags & DrawScrollBar)) {
        const QRect thumb = m_layout.thumbFor(m_fromDomain, m_toDomain);
        if (thumb != m_layout.thumb)
            update(thumb | m_layout.thumb);
    }
}

void Graph::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    update();
}
