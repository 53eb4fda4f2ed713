// Drawing of the plot widget: layout, window clamping, transforms, plots,
// cursor, selection, legend and the scrollbar overview.
#include "Graph.h"

#include "GraphCursor.h"
#include "Plot.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace {

// Pixel coordinate of a double that may lie far outside the widget; keeps
// the conversion defined.
int toPixel(double v)
{
    if (!(v == v))
        return 0;
    return int(std::clamp(v, -1e7, 1e7));
}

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

// A plot point (x, y) lands on world (x, y * scale + offset).
QTransform placement(const Plot* p)
{
    return QTransform(1, 0, 0, p->scale(), 0, p->offset());
}

} // namespace

void Graph::paintEvent(QPaintEvent* e)
{
    QWidget::paintEvent(e);
    QPainter painter(this);
    paintGraph(painter);
    painter.end();
}

void Graph::clampWindow()
{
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

void Graph::paintGraph(QPainter& painter)
{
    clampWindow();
    QRect canvas = layoutCanvas(painter);
    m_canvasRect = canvas;

    if (m_drawFlags & DrawScrollBar) {
        updateOverview();
        m_scrollbarRect = QRect(QPoint(canvas.left(), canvas.top()),
            QPoint(canvas.right(), canvas.top() + m_scrollbarHeight - 1));
        canvas.setTop(canvas.top() + m_scrollbarHeight);
        m_canvasRect = canvas;
    } else {
        // A strip left over from an earlier paint would take presses meant
        // for the canvas.
        m_scrollbarRect = QRect();
    }

    painter.fillRect(canvas, QBrush(m_canvasColor, Qt::SolidPattern));
    if (m_drawFlags & (DrawDomainLabel | DrawRangeLabel)) {
        painter.drawLine(QPoint(canvas.left() - 1, canvas.top()), QPoint(canvas.left() - 1, canvas.bottom() + 1));
        painter.drawLine(QPoint(canvas.left() - 1, canvas.bottom() + 1), QPoint(canvas.right(), canvas.bottom() + 1));
    }

    const QTransform start = painter.transform();
    m_canvasOrigin = QTransform::fromTranslate(canvas.left(), canvas.bottom());
    m_widgetToCanvas = m_canvasOrigin.inverted();
    painter.setTransform(m_canvasOrigin);
    drawEndValues(painter, canvas);
    drawWorld(painter, canvas);
    painter.setTransform(start);

    if (m_drawFlags & DrawLegend)
        painter.drawPixmap(canvas.right() - m_legendPixmap.width(), canvas.top() - 1, m_legendPixmap);

    if (m_drawFlags & DrawScrollBar) {
        painter.drawPixmap(canvas.left(), canvas.top() - m_scrollbarHeight, m_overviewPixmap);
        const double xa = m_worldToOverview.map(QPointF(m_fromDomain, 0)).x();
        const double xb = m_worldToOverview.map(QPointF(m_toDomain, 0)).x();
        const QRect thumb(QPoint(toPixel(canvas.left() + xa), m_scrollbarRect.top()),
            QPoint(toPixel(canvas.left() + xb - 1), m_scrollbarRect.bottom()));
        painter.fillRect(thumb, highlightColor());
    }
}

QRect Graph::layoutCanvas(QPainter& painter)
{
    const QFontMetrics fm(font());
    const int W = width();
    const int H = height();
    if (!(m_drawFlags & (DrawTitle | DrawDomainLabel | DrawRangeLabel)))
        return QRect(0, 0, W, H);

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
    return QRect(QPoint(2 * h + 6, h + 6), QPoint(W - h - 6, H - 2 * h - 6));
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

void Graph::drawWorld(QPainter& painter, const QRect& canvas)
{
    const double wc = canvas.width();
    const double hc = canvas.height();
    const double domain = m_toDomain - m_fromDomain;
    const double range = m_toRange - m_fromRange;
    // An empty canvas or a window without width or height has no world
    // transform; the last good one stays for the mouse handling.
    if (!(wc > 0 && hc > 0 && usable(domain) && usable(range) && std::isfinite(m_fromDomain)
            && std::isfinite(m_fromRange)))
        return;

    m_worldToCanvas = QTransform::fromTranslate(-m_fromDomain, -m_fromRange) * QTransform::fromScale(wc / domain, -hc / range);
    m_canvasToWorld = m_worldToCanvas.inverted();
    const QTransform world = m_worldToCanvas * m_canvasOrigin;
    painter.setTransform(world);

    if (m_drawFlags & DrawAxis) {
        painter.setPen(cosmeticPen(Qt::lightGray));
        painter.drawLine(QPointF(m_fromDomain, 0), QPointF(m_toDomain, 0));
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
            painter.drawLine(QPointF(m_fromDomain, y), QPointF(m_toDomain, y));
        }
    }

    const double xStep = m_canvasToWorld.map(QPointF(1, 0)).x() - m_canvasToWorld.map(QPointF(0, 0)).x();
    drawPlots(painter, world, m_fromDomain, m_toDomain, xStep);

    if (m_cursor)
        m_cursor->draw(&painter, QRectF(m_minDomain, m_fromRange, m_maxDomain - m_minDomain, range));

    if (m_selectionFrom != m_selectionTo
        && ((m_fromDomain < m_selectionTo && m_selectionTo < m_toDomain)
            || (m_fromDomain < m_selectionFrom && m_selectionFrom < m_toDomain))) {
        const QRectF area(QPointF(std::max(m_fromDomain, m_selectionFrom), m_fromRange),
            QPointF(std::min(m_toDomain, m_selectionTo), m_toRange));
        painter.fillRect(area, highlightColor());
    }
}

void Graph::updateOverview()
{
    const QSize size(m_canvasRect.width(), m_scrollbarHeight);
    if (size.isEmpty()) {
        m_overviewPixmap = QPixmap();
        return;
    }
    if (m_overviewPixmap.size() == size && !m_overviewDirty)
        return;
    m_overviewDirty = false;
    m_overviewPixmap = QPixmap(size);
    m_overviewPixmap.fill(m_canvasColor);

    const double domain = m_maxDomain - m_minDomain;
    const double range = m_toRange - m_fromRange;
    if (!usable(domain) || !usable(range) || !std::isfinite(m_minDomain) || !std::isfinite(m_toRange))
        return;
    const QTransform world = QTransform::fromTranslate(-m_minDomain, -m_toRange)
        * QTransform::fromScale(size.width() / domain, -size.height() / range);
    const QTransform inverse = world.inverted();
    const double xStep = inverse.map(QPointF(1, 0)).x() - inverse.map(QPointF(0, 0)).x();

    QPainter painter(&m_overviewPixmap);
    drawPlots(painter, world, m_minDomain, m_maxDomain, xStep);
    painter.end();

    m_worldToOverview = world;
    m_overviewToWorld = inverse;
}

void Graph::rebuildLegend()
{
    const QFontMetrics fm(font());
    int maxW = 0;
    int sumH = 0;
    for (const Plot* p : std::as_const(m_plots)) {
        const QSize s = fm.size(Qt::TextSingleLine, p->name());
        maxW = std::max(maxW, s.width());
        sumH += s.height();
    }
    const int n = int(m_plots.size());
    const int fh = fm.height();

    m_legendPixmap = QPixmap(fh + maxW + 10, sumH + 4 * n + 8);
    m_legendPixmap.fill(palette().color(QPalette::Base));
    QPainter painter(&m_legendPixmap);
    painter.setFont(font());
    int y = 4;
    for (const Plot* p : std::as_const(m_plots)) {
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
