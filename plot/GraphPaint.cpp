// Drawing of the plot widget: layout, window clamping, transforms, plots,
// cursor, selection, legend and the scrollbar overview.
#include "Graph.h"

#include "GraphCursor.h"
#include "Plot.h"
#include "TextCache.h"
#include "TimeAxis.h"
#include "TimeText.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QPen>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

bool usable(double v)
{
    return std::isfinite(v) && v != 0;
}

// Decimal text of a value truncated towards zero, without "-0".
QString truncatedText(double v)
{
    return QString::number(std::trunc(v) + 0.0, 'f', 0);
}

QPen cosmeticPen(const QColor& colour)
{
    QPen pen(colour, 0);
    pen.setCosmetic(true);
    return pen;
}

// The step for labels at their own precision: whole seconds need no room
// for a fraction.
TimeAxis::Step chooseTimeStep(TextCache& texts, double xStep, double last, double scale)
{
    TimeAxis::Step step;
    for (int decimals = 0; decimals <= 3; ++decimals) {
        const double widest = texts.width(TimeText::clock(std::max(last, 0.0), decimals));
        step = TimeAxis::choose(xStep, widest * 1.4 + 8 * scale);
        if (step.decimals <= decimals)
            break;
    }
    return step;
}

// A plot point (x, y) lands on world (x, y * scale + offset).
QTransform placement(const Plot* p)
{
    return QTransform(1, 0, 0, p->scale(), 0, p->offset());
}

} // namespace

void Graph::paintEvent(QPaintEvent* e)
{
    QPainter painter(this);
    // The widget is opaque, so that nothing under it is painted first: the
    // canvas and the scrollbar strip cover themselves, the rest is the
    // background.
    const QRect frame = GraphLayout::frameFor(layoutInput());
    QRect covered = frame;
    if ((m_drawFlags & DrawScrollBar) && covered.height() <= m_scrollbarHeight)
        covered = QRect(); // too small to draw the canvas in
    m_paintRegion = e->region();
    const QRegion background = m_paintRegion.subtracted(QRegion(covered));
    const QBrush brush = palette().brush(backgroundRole());
    for (const QRect& r : background)
        painter.fillRect(r, brush);
    paintGraph(painter, frame);
    painter.end();
}

void Graph::clampWindow()
{
    // A window zoomed in without end (a few dozen zoom steps) would give
    // pixel steps too fine for the layer's column grid and pixel positions
    // beyond any integer: it is widened about its centre.
    const double width = m_toDomain - m_fromDomain;
    if (width > 0 && width < MinimumWindow) {
        const double centre = m_fromDomain + width / 2;
        m_fromDomain = centre - MinimumWindow / 2;
        m_toDomain = centre + MinimumWindow / 2;
    }
    if (m_fromDomain < m_minDomain) {
        const double c = m_minDomain - m_fromDomain;
        m_fromDomain += c;
        m_toDomain += c;
    }
    if (m_toDomain > m_maxDomain) {
        const double c = m_toDomain - m_maxDomain;
        m_fromDomain -= c;
        if (m_fromDomain < m_minDomain)
            m_fromDomain = m_minDomain;
        m_toDomain -= c;
    }
}

QColor Graph::highlightColor() const
{
    QColor c = m_scrollbarColor != QColor(Qt::black) ? m_scrollbarColor : m_canvasColor.darker(200);
    c.setAlpha(100);
    return c;
}

void Graph::drawPlots(QPainter& painter, const QTransform& world, double fromX, double toX, double xStep)
{
    for (Plot* p : std::as_const(m_plots)) {
        if (!p->isVisible())
            continue;
        painter.save();
        painter.setTransform(placement(p) * world);
        p->draw(fromX, toX, m_fromRange, m_toRange, xStep, &painter);
        painter.restore();
    }
}

QColor Graph::textColour() const
{
    return palette().color(QPalette::WindowText);
}

GraphLayout::Input Graph::layoutInput() const
{
    GraphLayout::Input in;
    in.size = size();
    in.title = m_drawFlags & DrawTitle;
    in.domainLabel = m_drawFlags & DrawDomainLabel;
    in.rangeLabel = m_drawFlags & DrawRangeLabel;
    in.scrollBar = m_drawFlags & DrawScrollBar;
    in.timeAxis = m_timeAxis;
    in.lookScale = m_lookScale;
    in.font = font();
    in.domainText = m_domainLabel;
    in.scrollbarHeight = m_scrollbarHeight;
    in.fromDomain = m_fromDomain;
    in.toDomain = m_toDomain;
    in.fromRange = m_fromRange;
    in.toRange = m_toRange;
    return in;
}

void Graph::paintGraph(QPainter& painter, const QRect& frame)
{
    m_texts.setFont(font());
    painter.setPen(textColour());
    clampWindow();
    drawFrameTexts(painter);
    // A strip left over from an earlier paint would take presses meant for
    // the canvas: the layout has one only while it is drawn.
    m_layout = GraphLayout::compute(layoutInput(), m_layout);
    Q_ASSERT(m_layout.frame == frame);
    const QRect canvas = m_layout.canvas;
    if (m_drawFlags & DrawScrollBar)
        updateOverview();

    const QTransform start = painter.transform();
    painter.setTransform(m_layout.canvasOrigin);
    const bool world = drawCanvas(painter, canvas);
    painter.setTransform(start);

    if (m_drawFlags & (DrawDomainLabel | DrawRangeLabel)) {
        // The frame's two one-pixel lines, filled: the line stroker sets a
        // vertical line's pixels one at a time, on every paint of a
        // following window.
        const QColor frameColour = painter.pen().color();
        painter.fillRect(QRect(QPoint(canvas.left() - 1, canvas.top()), QPoint(canvas.left() - 1, canvas.bottom() + 1)),
                         frameColour);
        painter.fillRect(QRect(QPoint(canvas.left() - 1, canvas.bottom() + 1), QPoint(canvas.right(), canvas.bottom() + 1)),
                         frameColour);
    }
    if (m_timeAxis && (m_drawFlags & DrawDomainLabel)) {
        // A cursor's strip within the canvas leaves the axis under it as it
        // was; its labels are most of what such a paint would draw.
        const QRect axis(QPoint(0, canvas.bottom() + 1), QPoint(width() - 1, height() - 1));
        if (m_paintRegion.isEmpty() || m_paintRegion.intersects(axis))
            drawTimeAxis(painter, canvas);
        if (m_drawFlags & DrawRangeLabel) {
            painter.setTransform(m_layout.canvasOrigin);
            const int keep = m_drawFlags;
            m_drawFlags &= ~DrawDomainLabel;
            drawEndValues(painter, canvas);
            m_drawFlags = keep;
        }
    } else {
        painter.setTransform(m_layout.canvasOrigin);
        drawEndValues(painter, canvas);
    }
    if (world) {
        painter.setTransform(m_layout.worldToWidget());
        drawCursorAndSelection(painter);
    }
    painter.setTransform(start);
    m_paintRegion = QRegion();

    if (m_drawFlags & DrawLegend) {
        bool lanes = !m_plots.isEmpty();
        for (const Plot* p : std::as_const(m_plots))
            lanes = lanes && !p->laneLabel().isEmpty();
        // Plots that name their lanes carry their own labels.
        if (!lanes)
            painter.drawPixmap(canvas.right() - m_legendPixmap.width(), canvas.top() - 1, m_legendPixmap);
    }

    if (m_drawFlags & DrawScrollBar) {
        painter.drawPixmap(canvas.left(), canvas.top() - m_scrollbarHeight, m_overviewPixmap);
        const QRect thumb = m_layout.thumbFor(m_fromDomain, m_toDomain);
        painter.fillRect(thumb, highlightColor());
        m_layout.thumb = thumb;
    }
}

void Graph::drawFrameTexts(QPainter& painter)
{
    const QFontMetrics fm(font());
    const int W = width();
    const int H = height();
    if (!(m_drawFlags & (DrawTitle | DrawDomainLabel | DrawRangeLabel)))
        return;
    if (m_timeAxis && (m_drawFlags & DrawDomainLabel) && !(m_drawFlags & DrawRangeLabel)) {
        if (m_drawFlags & DrawTitle) {
            const int m = int(std::lround(4 * m_lookScale));
            const int tw = fm.size(Qt::TextSingleLine, m_title).width();
            painter.drawText(QPoint(W / 2 - tw / 2, fm.ascent() + m), m_title);
        }
        return;
    }

    const int halfW = W / 2;
    const int halfH = H / 2;
    const int h = fm.size(Qt::TextSingleLine, m_domainLabel).height();
    if (m_drawFlags & DrawTitle) {
        const int tw = fm.size(Qt::TextSingleLine, m_title).width();
        painter.drawText(QPoint(halfW - tw / 2, h), m_title);
    }
    if (m_drawFlags & DrawDomainLabel) {
        const int dw = fm.size(Qt::TextSingleLine, m_domainLabel).width();
        painter.drawText(QPoint(halfW - dw / 2, H - 5), m_domainLabel);
    }
    if (m_drawFlags & DrawRangeLabel) {
        // Turned a quarter about the widget centre, reading upwards along
        // the left edge.
        const QTransform saved = painter.transform();
        QTransform turn;
        turn.translate(halfW, halfH);
        turn.rotate(-90);
        turn.translate(-halfW, -halfH);
        painter.setTransform(turn);
        const int rw = fm.size(Qt::TextSingleLine, m_rangeLabel).width();
        painter.drawText(QPoint(halfW - rw / 2, h - (W - H) / 2), m_rangeLabel);
        painter.setTransform(saved);
    }
}

// The painter is in canvas-local pixels: origin at the canvas's bottom-left.
void Graph::drawEndValues(QPainter& painter, const QRect& canvas)
{
    const QFontMetrics fm(font());
    // The painter stands at the canvas's bottom-left corner. A value that
    // would run past the widget's edge is moved back inside: a clipped
    // number reads as another number ("32768" as "2768").
    const auto inside = [&](int x, int w) { return std::max(-canvas.left(), std::min(x, width() - canvas.left() - w)); };
    if (m_drawFlags & DrawDomainLabel) {
        const QString from = QString::number(m_fromDomain, 'g', 6);
        const QString to = QString::number(m_toDomain, 'g', 6);
        const int fw = fm.size(Qt::TextSingleLine, from).width();
        const int tw = fm.size(Qt::TextSingleLine, to).width();
        painter.drawText(QPoint(inside(-fw / 2, fw), fm.height()), from);
        painter.drawText(QPoint(inside(canvas.width() - tw / 2, tw), fm.height()), to);
    }
    if (m_drawFlags & DrawRangeLabel) {
        const QString from = truncatedText(m_fromRange);
        const QString to = truncatedText(m_toRange);
        const int fw = fm.size(Qt::TextSingleLine, from).width();
        const int tw = fm.size(Qt::TextSingleLine, to).width();
        painter.drawText(QPoint(inside(-fw - 4, fw), 0), from);
        painter.drawText(QPoint(inside(-tw - 4, tw), canvas.top() - canvas.bottom() - 1), to);
    }
}

bool Graph::drawCanvas(QPainter& painter, const QRect& canvas)
{
    // An empty canvas or a window without width or height has no world
    // transform; the last good one stays for the mouse handling.
    if (!m_layout.hasWorld) {
        if (!canvas.isEmpty())
            painter.fillRect(QRect(0, -canvas.height() + 1, canvas.width(), canvas.height()), m_canvasColor);
        return false;
    }
    const double wc = canvas.width();
    const double hc = canvas.height();
    const double domain = m_toDomain - m_fromDomain;
    const double range = m_toRange - m_fromRange;
    const QTransform world = m_layout.worldToWidget();
    const double xStep = m_layout.xStep();

    // The ratio of the pixels painted: a widget rendered into a picture
    // (QWidget::render) is its own paint device, at the screen's ratio,
    // while the engine paints into the picture.
    const QPaintDevice* target = painter.paintEngine() && painter.paintEngine()->paintDevice()
        ? painter.paintEngine()->paintDevice()
        : painter.device();
    const qreal ratio = target ? target->devicePixelRatio() : 1.0;
    // The layer stands on a grid of whole device pixels counted from time
    // 0, its left edge the column nearest the window's: a window that
    // scrolls by whole columns (as a following window does) moves the
    // layer's pixels and draws only the columns that came into view. The
    // picture sits at most half a device pixel from the exact window.
    const double devStep = xStep / ratio;
    const double column = std::round(m_fromDomain / devStep);
    // A window already on the grid keeps its own value: the product of
    // the column and the step may miss it by a rounding that puts a line
    // one pixel over.
    const double origin = std::fabs(m_fromDomain - column * devStep) < devStep * 1e-6 ? m_fromDomain : column * devStep;
    const QTransform layerWorld = QTransform::fromTranslate(-origin, -m_fromRange)
        * QTransform::fromScale(wc / domain, -hc / range) * m_layout.canvasOrigin;
    CanvasLayer::Drawn drawn {column, layerLook(canvas, ratio), dataState()};
    m_layer.update(drawn, layerWorld, canvas.topLeft(), origin, xStep,
                   [&](QPainter& p, const QTransform& w, double fromX, double toX, const QRectF& clip) {
                       drawLayerStrip(p, w, fromX, toX, xStep, clip);
                   });
    const QTransform here = painter.transform();
    painter.resetTransform();
    m_layer.draw(painter, canvas.topLeft());
    // The plots' texts and marks follow the exact window. A window that
    // moved (a following one moves on every tick) has them drawn straight
    // over the canvas, only where the paint repaints; the same window
    // painted again (a cursor moving over a still window) keeps them in a
    // picture, so that they are laid out once.
    const CanvasLayer::OverlayKey key {m_fromDomain, m_toDomain, m_layer.drawn().look, m_layer.drawn().data};
    const QTransform overlayWorld = world * QTransform::fromTranslate(-canvas.left(), -canvas.top());
    m_layer.drawTexts(painter, canvas.topLeft(), key, m_paintRegion.translated(-canvas.topLeft()),
                      [&](QPainter& p, const QRegion& repaint) { drawOverlays(p, canvas, overlayWorld, repaint); });
    painter.setTransform(here);
    return true;
}

void Graph::drawOverlays(QPainter& painter, const QRect& canvas, const QTransform& world, const QRegion& repaint)
{
    PlotOverlay overlay;
    overlay.repaint = repaint;

    overlay.canvas = QRectF(QPointF(0, 0), QSizeF(canvas.size()));
    overlay.font = font();
    overlay.texts = &m_texts;
    overlay.text = textColour();
    overlay.canvasColour = m_canvasColor;
    overlay.lookScale = m_lookScale;
    overlay.laneLabels = (m_drawFlags & DrawLegend) != 0;
    for (Plot* p : std::as_const(m_plots)) {
        if (!p->isVisible())
            continue;
        overlay.toDevice = placement(p) * world;
        p->drawOverlay(painter, overlay);
    }
}

void Graph::drawCursorAndSelection(QPainter& painter)
{
    const double range = m_toRange - m_fromRange;
    if (m_cursor) {
        // The cursor stands out from the canvas, light or dark.
        const QColor c = m_canvasColor.lightness() < 80 ? QColor(Qt::white) : QColor(Qt::black);
        painter.setPen(QPen(c, m_lookScale > 1.5 ? m_lookScale : 0));
        m_cursor->draw(&painter, QRectF(m_minDomain, m_fromRange, m_maxDomain - m_minDomain, range));
    }

    if (m_selectionFrom != m_selectionTo
        && ((m_fromDomain < m_selectionTo && m_selectionTo < m_toDomain)
            || (m_fromDomain < m_selectionFrom && m_selectionFrom < m_toDomain))) {
        const QRectF area(QPointF(std::max(m_fromDomain, m_selectionFrom), m_fromRange),
            QPointF(std::min(m_toDomain, m_selectionTo), m_toRange));
        painter.fillRect(area, highlightColor());
    }
}

CanvasLayer::Look Graph::layerLook(const QRect& canvas, qreal ratio) const
{
    CanvasLayer::Look look;
    look.width = m_toDomain - m_fromDomain;
    look.fromRange = m_fromRange;
    look.toRange = m_toRange;
    look.canvas = canvas.size();
    look.drawFlags = m_drawFlags;
    look.canvasColour = m_canvasColor.rgba();
    look.gridResolution = m_gridResolution;
    look.timeAxis = m_timeAxis;
    look.lookScale = m_lookScale;
    look.ratio = ratio;
    look.text = textColour().rgba();
    look.font = m_texts.fontKeyHash();
    look.plots.reserve(size_t(m_plots.size()));
    for (const Plot* p : m_plots)
        look.plots.push_back({p, p->offset(), p->scale(), p->colour().rgba(), p->isVisible(), qHash(p->laneLabel())});
    return look;
}

std::vector<CanvasLayer::PlotData> Graph::dataState() const
{
    std::vector<CanvasLayer::PlotData> state;
    state.reserve(size_t(m_plots.size()));
    for (const Plot* p : m_plots) {
        double extent = 0;
        const quint64 r = p->revision(&extent);
        state.push_back({r, extent});
    }
    return state;
}

void Graph::drawLayerStrip(QPainter& painter, const QTransform& layerWorld, double fromX, double toX, double xStep,
                           const QRectF& clip)
{
    // Nothing shows through the canvas: a colour given with alpha is
    // painted solid, not blended over the image's unset pixels.
    QColor canvasColour = m_canvasColor;
    canvasColour.setAlpha(255);
    painter.fillRect(clip, QBrush(canvasColour, Qt::SolidPattern));
    painter.setTransform(layerWorld);
    const double range = m_toRange - m_fromRange;
    const double hc = m_layout.canvas.height();

    if (m_drawFlags & DrawAxis) {
        // Light grey on a light canvas; on a dark one as faint as the grid.
        QColor axis(Qt::lightGray);
        if (m_canvasColor.lightness() < 80)
            axis = QColor(0x50, 0x50, 0x50);
        painter.setPen(cosmeticPen(axis));
        painter.drawLine(QPointF(fromX, 0), QPointF(toX, 0));
        painter.drawLine(QPointF(0, m_fromRange), QPointF(0, m_toRange));
    }

    if ((m_drawFlags & DrawHGrid) && m_gridResolution != 0) {
        const double n = std::trunc(range / m_gridResolution);
        // Lines closer than a pixel row would cover the canvas anyway;
        // thinning them to one per row keeps a tiny resolution from
        // stalling the paint.
        const double rowStep = std::fabs(hc * m_gridResolution / range);
        const double stride = rowStep < 1 ? std::ceil(1 / rowStep) : 1;
        painter.setPen(cosmeticPen(Qt::lightGray));
        for (double i = stride; i < n; i += stride) {
            const double y = m_fromRange + i * m_gridResolution;
            painter.drawLine(QPointF(fromX, y), QPointF(toX, y));
        }
    }

    if (m_timeAxis && (m_drawFlags & DrawDomainLabel)) {
        // Faint: the grid helps the eye along without competing with the
        // waveform.
        QColor faint = textColour();
        faint.setAlpha(40);
        painter.setPen(cosmeticPen(faint));
        const TimeAxis::Step step = chooseTimeStep(m_texts, xStep, m_toDomain, m_lookScale);
        for (const TimeAxis::Tick& t : TimeAxis::ticks(fromX, toX, step))
            painter.drawLine(QPointF(t.time, m_fromRange), QPointF(t.time, m_toRange));
    }

    // The plots get the domain width of a device pixel: cut into buckets a
    // widget pixel wide, a waveform at twice the resolution had every other
    // device column filled only by the lines that join the buckets.
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatio() : 1.0;
    drawPlots(painter, layerWorld, fromX, toX, xStep / ratio);
}

void Graph::drawTimeAxis(QPainter& painter, const QRect& canvas)
{
    const double domain = m_toDomain - m_fromDomain;
    if (canvas.width() <= 0 || !usable(domain) || !std::isfinite(m_fromDomain))
        return;
    const double xStep = domain / canvas.width();
    const TimeAxis::Step step = chooseTimeStep(m_texts, xStep, m_toDomain, m_lookScale);
    const double tick = 4 * m_lookScale;
    painter.save();
    painter.setPen(QPen(textColour(), m_lookScale > 1.5 ? m_lookScale : 0));
    const double base = canvas.bottom() + 1;
    for (const TimeAxis::Tick& t : TimeAxis::ticks(m_fromDomain, m_toDomain, step)) {
        const double x = canvas.left() + (t.time - m_fromDomain) / xStep;
        painter.drawLine(QPointF(x, base), QPointF(x, base + tick));
        const double w = m_texts.width(t.label);
        // The end labels stay inside the widget: a clipped time reads as
        // another time.
        const double left = std::clamp(x - w / 2, 0.0, std::max(0.0, width() - w));
        m_texts.draw(painter, QPointF(left, base + tick + m_texts.metrics().ascent()), t.label);
    }
    painter.restore();
}

void Graph::updateOverview()
{
    const QSize size(m_layout.canvas.width(), m_scrollbarHeight);
    if (size.isEmpty()) {
        m_overviewPixmap = QPixmap();
        return;
    }
    if (m_overviewPixmap.size() == size && !m_overviewDirty)
        return;
    if (m_overviewPixmap.size() == size && m_overviewOnlyGrew && m_overviewDrawn.isValid()) {
        // Drawn again once the interval has passed; till then the last
        // picture and its transform (the thumb's) stay.
        const qint64 wait = OverviewIntervalMs - m_overviewDrawn.elapsed();
        if (wait > 0) {
            if (!m_overviewTimer->isActive())
                m_overviewTimer->start(int(wait));
            return;
        }
    }
    m_overviewDirty = false;
    m_overviewOnlyGrew = false;
    m_overviewDrawn.start();
    m_overviewPixmap = QPixmap(size);
    m_overviewPixmap.fill(m_canvasColor);

    if (!m_layout.setOverview(size, m_minDomain, m_maxDomain, m_fromRange, m_toRange))
        return;
    const QTransform& inverse = m_layout.overviewToWorld;
    const double xStep = inverse.map(QPointF(1, 0)).x() - inverse.map(QPointF(0, 0)).x();

    QPainter painter(&m_overviewPixmap);
    drawPlots(painter, m_layout.worldToOverview, m_minDomain, m_maxDomain, xStep);
    painter.end();
}

void Graph::rebuildLegend()
{
    const QFontMetrics fm(font());
    int maxW = 0;
    int sumH = 0;
    int n = 0;
    for (const Plot* p : std::as_const(m_plots)) {
        if (!p->listed())
            continue;
        const QSize s = fm.size(Qt::TextSingleLine, p->name());
        maxW = std::max(maxW, s.width());
        sumH += s.height();
        ++n;
    }
    const int fh = fm.height();

    m_legendPixmap = QPixmap(fh + maxW + 10, sumH + 4 * n + 8);
    m_legendPixmap.fill(palette().color(QPalette::Base));
    QPainter painter(&m_legendPixmap);
    painter.setFont(font());
    int y = 4;
    for (const Plot* p : std::as_const(m_plots)) {
        if (!p->listed())
            continue;
        painter.fillRect(QRect(QPoint(4, y), QPoint(fh + 3, y + fh - 1)), p->colour());
        y += fh;
        painter.drawText(QPoint(fh + 6, y), p->name());
        y += 4;
    }
    painter.setPen(Qt::lightGray);
    // A one-pixel outline of QRect(x, y, w, h) covers x..x+w.
    painter.drawRect(QRect(1, 1, m_legendPixmap.width() - 3, m_legendPixmap.height() - 3));
    painter.end();
}
