#pragma once

#include "Plot.h"

#include "recording/EventList.h"

#include <memory>

// Markers for timed text events: a view over a recording's status events.
// GUI thread only.
class EventPlot : public Plot {
public:
    EventPlot(double baseline, double markerHeight, const QString& name, const QColor& colour,
              std::shared_ptr<const EventList> events);
    ~EventPlot() override;

    void draw(double fromX, double toX, double fromY, double toY, double xStep, QPainter* painter) override;
    bool hitTest(const QRectF& area, QPointF* where) override;
    QString tooltip(double x, double y) override;

    const EventList& events() const { return *m_events; }
    double baseline() const { return m_baseline; }
    double markerHeight() const { return m_markerHeight; }
    // The event of the last hit test, or null; valid until events arrive.
    const EventData* hover() const;

private:
    std::shared_ptr<const EventList> m_events;
    double m_baseline;
    double m_markerHeight;
    qsizetype m_hover = -1;
};
