#include "EventPlot.h"

#include <QPainter>
#include <QPolygonF>
#include <QtDebug>

#include <cmath>

EventPlot::EventPlot(double baseline, double markerHeight, const QString& name, const QColor& colour)
    : Plot(name)
    , m_baseline(baseline)
    , m_markerHeight(markerHeight)
{
    m_colour = colour;
}

EventPlot::~EventPlot()
{
    qDeleteAll(m_events);
}

void EventPlot::append(double time, const QString& text)
{
    if (!m_events.isEmpty() && m_events.last()->time == time) {
        qWarning("Appending event data with same timestamp");
        m_events.last()->text += QLatin1Char('\n') + text;
        return;
    }
    m_events.append(new EventData(time, text));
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
    for (const EventData* e : m_events) {
        if (!(fromX < e->time && e->time < toX))
            continue;
        const double t = e->time;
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
    m_hover = nullptr;
    for (EventData* e : m_events) {
        if (e->time > area.x()) {
            m_hover = e;
            break;
        }
    }
    if (!m_hover)
        return false;
    if (where)
        *where = QPointF(m_hover->time, m_baseline - m_markerHeight);
    return true;
}

QString EventPlot::tooltip(double, double)
{
    if (!m_hover)
        return QStringLiteral("Unknown");
    return m_hover->text + QStringLiteral(" @ ") + QString::number(m_hover->time, 'g', 6);
}
