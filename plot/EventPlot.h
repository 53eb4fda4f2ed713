#pragma once

#include "EventData.h"
#include "Plot.h"

#include <QList>

// Markers for timed text events (a recording's status events). Owns its
// event records; GUI thread only.
class EventPlot : public Plot {
public:
    EventPlot(double baseline, double markerHeight, const QString& name, const QColor& colour);
    ~EventPlot() override;

    // An event at exactly the time of the previous one is merged into it,
    // the texts joined by a line feed.
    void append(double time, const QString& text);

    void draw(double fromX, double toX, double fromY, double toY, double xStep, QPainter* painter) override;
    bool hitTest(const QRectF& area, QPointF* where) override;
    QString tooltip(double x, double y) override;

    const QList<EventData*>& events() const { return m_events; }
    double baseline() const { return m_baseline; }
    double markerHeight() const { return m_markerHeight; }
    const EventData* hover() const { return m_hover; }

private:
    QList<EventData*> m_events;
    double m_baseline;
    double m_markerHeight;
    EventData* m_hover = nullptr;
};
