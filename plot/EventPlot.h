#pragma once

#include "Plot.h"

#include "recording/EventList.h"

#include <memory>

// Markers for timed text events: a view over a recording's status events.
// Each event is a line across the canvas at its time, with its text beside
// it in the band below the lanes (EventLabelLayout keeps the texts apart
// and elides them; the full text is the tooltip).
// GUI thread only.
class EventPlot : public Plot {
public:
    EventPlot(double baseline, double markerHeight, const QString& name, const QColor& colour,
              std::shared_ptr<const EventList> events);
    ~EventPlot() override;

    void draw(double fromX, double toX, double fromY, double toY, double xStep, QPainter* painter) override;
    // Hits the event nearest to the pointer among those inside `area`.
    bool hitTest(const QRectF& area, QPointF* where) override;
    // "Hold @ 0:13.277".
    QString tooltip(double x, double y) override;
    void drawOverlay(QPainter& painter, const PlotOverlay& overlay) override;
    quint64 revision(double* extent) const override;

    const EventList& events() const { return *m_events; }
    double baseline() const { return m_baseline; }
    double markerHeight() const { return m_markerHeight; }
    // The band below `baseline` the texts go into, in range units.
    double bandHeight() const { return m_bandHeight; }
    // The event of the last hit test, or null; valid until events arrive.
    const EventData* hover() const;
    qsizetype hoverIndex() const { return hover() ? m_hover : -1; }
    // Pen width of the marker lines in pixels (0: the thinnest).
    void setLineWidth(double width) { m_lineWidth = width; }

private:
    std::shared_ptr<const EventList> m_events;
    double m_baseline;
    double m_markerHeight;
    double m_bandHeight;
    double m_lineWidth = 0.0;
    qsizetype m_hover = -1;
};
