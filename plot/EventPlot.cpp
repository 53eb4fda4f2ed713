#include "EventPlot.h"

#include <QPainter>
#include <QPolygonF>

#include <cmath>

EventPlot::EventPlot(double baseline, double markerHeight, const QString& name, const QColor& colour,
                     std::shared_ptr<const EventList> events)
    : Plot(name)
    , m_events(std::move(events))
    , m_baseline(baseline)
    , m_markerHeight(markerHeight)
{
    m_colour = colour;
}

EventPlot::~EventPlot() = default;

const EventData* EventPlot::hover() const
{
    return m_hover >= 0 && m_hover < m_events->size() ? &m_events->at(m_hover) : nullptr;
}

void EventPlot::draw(double fromX, double toX, double, double toY, double xStep, QPainter* painter)
{
    // Markers keep their size in pixels whatever the zoom.
    const QTransform inverse = painter->transform().inverted();
    m_markerHeight = std::fabs(inverse.map(QPointF(0, 0)).y() - inverse.map(QPointF(0, 1)).y()) * 8;
    const double r = m_markerHeight / 3;
    const double w = 2 * xStep;

    painter->setBrush(QBrush(m_colour, Qt::SolidPattern));
    painter->setPen(Qt::NoPen);
    for (const EventData& e : m_events->events()) {
        if (!(fromX < e.time && e.time < toX))
            continue;
        const double t = e.time;
        const QPointF marker[7] = {
            {t, toY},
            {t, m_baseline},
            {t + w, m_baseline - r},
            {t + w, m_baseline - m_markerHeight},
            {t - w, m_baseline - m_markerHeight},
            {t - w, m_baseline - r},
            {t, m_baseline},
        };
        painter->drawPolygon(marker, 7, Qt::OddEvenFill);
    }
}

bool EventPlot::hitTest(const QRectF& area, QPointF* where)
{
    m_hover = -1;
    const QList<EventData>& events = m_events->events();
    for (qsizetype i = 0; i < events.size(); ++i) {
        if (events[i].time > area.x()) {
            m_hover = i;
            break;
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
    return e->text + QStringLiteral(" @ ") + QString::number(e->time, 'g', 6);
}
