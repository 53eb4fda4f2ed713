#include "EventPlot.h"

#include "EventLabelLayout.h"
#include "LaneLabel.h"
#include "TextCache.h"
#include "TimeText.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// A label wider than this many average characters is elided.
constexpr double LabelChars = 28;

} // namespace

EventPlot::EventPlot(double baseline, double markerHeight, const QString& name, const QColor& colour,
                     std::shared_ptr<const EventList> events)
    : Plot(name)
    , m_events(std::move(events))
    , m_baseline(baseline)
    , m_markerHeight(markerHeight)
    , m_bandHeight(markerHeight)
{
    m_colour = colour;
}

EventPlot::~EventPlot() = default;

// The index is checked against the current size because the list is shared and may have changed
// since the hit test.
const EventData* EventPlot::hover() const
{
    return m_hover >= 0 && m_hover < m_events->size() ? &m_events->at(m_hover) : nullptr;
}

// The event count serves as the revision, so an appended event changes it. The extent is the last
// event's time, which relies on the list being in time order.
quint64 EventPlot::revision(double* extent) const
{
    // The last event's time, even when it came in out of time order: the
    // extent then shrinks, which is no growth, and the canvas is drawn anew.
    if (extent)
        *extent = m_events->isEmpty() ? 0.0 : m_events->events().last().time;
    return quint64(m_events->size());
}

void EventPlot::draw(double fromX, double toX, double, double toY, double, QPainter* painter)
{
    const QTransform inverse = painter->transform().inverted();
    // The world height of one pixel, times 8: at 0.1 range units per pixel the marker is 0.8 units
    // high, whatever the zoom.
    m_markerHeight = std::fabs(inverse.map(QPointF(0, 0)).y() - inverse.map(QPointF(0, 1)).y()) * 8;

    // A line across the lanes and the band: see-through over the waveform,
    // so that the speech under it still shows.
    QColor over = m_colour;
    over.setAlpha(170);
    QPen pen(over, m_lineWidth);
    // Without this the world transform would scale the pen, by different factors across and down.
    pen.setCosmetic(true);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    const double bottom = m_baseline - m_bandHeight;
    for (const EventData& e : m_events->events()) {
        if (!(fromX < e.time && e.time < toX))
            continue;
        painter->drawLine(QPointF(e.time, toY), QPointF(e.time, bottom));
    }
}

void EventPlot::drawOverlay(QPainter& painter, const PlotOverlay& overlay)
{
    const QFontMetricsF fm(overlay.font);
    const double top = overlay.toDevice.map(QPointF(0, m_baseline)).y();
    // Device y grows downwards, so the band's lower edge is the larger value; the canvas may cut
    // it short.
    const double bottom = std::min(overlay.toDevice.map(QPointF(0, m_baseline - m_bandHeight)).y(),
                                   overlay.canvas.bottom());
    const double pad = 2 * overlay.lookScale;
    // Whole rows only: a 40 pixel band with a pad of 2 and a font height of 15 gives 38 / 15, so 2
    // rows.
    const int rows = int(std::floor((bottom - top - pad) / fm.height()));
    if (rows <= 0)
        return;

    const double left = overlay.canvas.left();
    const double right = overlay.canvas.right();
    // The markers' tips and labels lie in the band; a paint that repaints
    // none of it (a cursor's strip elsewhere) leaves them.
    const QRectF band(QPointF(left, top - 1), QPointF(right, bottom + 1));
    std::vector<EventLabelLayout::Marker> markers;
    for (const EventData& e : m_events->events()) {
        const double x = overlay.toDevice.map(QPointF(e.time, 0)).x();
        if (x <= left || x >= right)
            continue;
        markers.push_back({x, e.text.split(u'\n')});
    }
    EventLabelLayout::Frame frame;
    frame.rows = rows;
    frame.left = left;
    frame.right = right;
    frame.gap = 3 * overlay.lookScale;
    frame.maxWidth = (overlay.texts ? overlay.texts->averageCharWidth() : fm.averageCharWidth()) * LabelChars;
    // Comes before the early return below, so the lane label is drawn even with no event in view.
    if (overlay.laneLabels && !m_laneLabel.isEmpty())
        frame.firstRowStart = LaneLabel::draw(painter, overlay, m_laneLabel, m_colour, top + pad - 3 * overlay.lookScale);
    if (markers.empty() || !overlay.repaints(band))
        return;
    // Lays out every marker in view even when a strip is repainted, so labels keep their places
    // between partial paints.
    const std::vector<EventLabelLayout::Label> labels = EventLabelLayout::layout(markers, frame, fm, overlay.texts);

    painter.save();
    painter.setFont(overlay.font);
    QColor veil = overlay.canvasColour;
    veil.setAlpha(220);
    // A tick under each marker where the band starts, as a pointer to it.
    const double tick = 4 * overlay.lookScale;
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_colour);
    for (const EventLabelLayout::Marker& m : markers) {
        const QPointF tip[3] = {{m.x, top}, {m.x + tick, top + tick * 1.5}, {m.x - tick, top + tick * 1.5}};
        if (overlay.repaints(QRectF(m.x - tick - 1, top - 1, 2 * tick + 2, tick * 1.5 + 2)))
            painter.drawPolygon(tip, 3);
    }
    for (const EventLabelLayout::Label& l : labels) {
        const QRectF box(l.x - 1, top + pad + l.row * fm.height(), l.width + 2, fm.height());
        if (!overlay.repaints(box.adjusted(-1, -1, 1, 1)))
            continue;
        painter.fillRect(box, veil);
        painter.setPen(overlay.text);
        if (overlay.texts)
            overlay.texts->draw(painter, QPointF(box.left(), box.top() + fm.ascent()), l.text);
        else
            painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, l.text);
    }
    painter.restore();
}

bool EventPlot::hitTest(const QRectF& area, QPointF* where)
{
    m_hover = -1;
    const QList<EventData>& events = m_events->events();
    const double centre = area.center().x();
    double best = 0;
    for (qsizetype i = 0; i < events.size(); ++i) {
        const double t = events[i].time;
        // Events may have come in out of time order: every one is asked.
        if (t < area.left() || t > area.right())
            continue;
        const double d = std::fabs(t - centre);
        if (m_hover < 0 || d < best) {
            m_hover = i;
            best = d;
        }
    }
    if (m_hover < 0)
        return false;
    if (where)
        *where = QPointF(events[m_hover].time, m_baseline - m_markerHeight);
    return true;
}

QString EventPlot::tooltip(double, double)
{
    const EventData* e = hover();
    if (!e)
        return QStringLiteral("Unknown");
    return e->text + QStringLiteral(" @ ") + TimeText::eventTime(e->time);
}
