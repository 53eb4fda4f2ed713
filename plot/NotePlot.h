#pragma once

#include "Plot.h"

#include "recording/NoteList.h"

#include <QHash>

#include <memory>
#include <optional>

// A view over a recording's notes. A span is shaded across the legs in its
// colour, faintly, so that the speech under it still shows, with a bar of
// the colour along the top of the legs; a point is a line across them with
// a flag at the top. Their texts go in rows along the bottom of the legs,
// laid out as the events' labels are (EventLabelLayout keeps them apart
// and elides them; the full text is the tooltip). A note past the end of
// the call (the widget's maxDomain) is drawn at the end.
//
// The legs lie between `bottom` and `top` in plot units. Drawn below the
// legs (a lower z) so the waveform stays crisp over the shading.
// GUI thread only; shares the list with the recording.
class NotePlot : public Plot {
public:
    NotePlot(const QString& name, std::shared_ptr<const NoteList> notes, double bottom, double top);
    ~NotePlot() override;

    void draw(double fromX, double toX, double fromY, double toY, double xStep, QPainter* painter) override;
    void drawOverlay(QPainter& painter, const PlotOverlay& overlay) override;
    // Hits the note under the middle of `area` at its mark along the top
    // of the legs: a point within its width first (the nearest), else the
    // shortest span around it.
    bool hitTest(const QRectF& area, QPointF* where) override;
    // "Card number read out @ 6:02.000-6:19.000 [compliance]".
    QString tooltip(double x, double y) override;
    quint64 revision(double* extent) const override;

    // The id of the note at `seconds`, a point counting within `tolerance`
    // seconds of it, as hitTest() finds it; nullopt for none.
    std::optional<int> noteAt(double seconds, double tolerance) const;
    // The id of the last hit test's note, or 0.
    int hoverId() const { return m_hover; }
    const NoteList& notes() const { return *m_notes; }
    // Pen width of the lines in pixels (0: the thinnest).
    void setLineWidth(double width) { m_lineWidth = width; }

    // The times a note is drawn at: cut to the end of the call.
    std::pair<double, double> drawnSpan(const Note& note) const;

private:
    const QColor& colourOf(const Note& note);
    double end() const;

    std::shared_ptr<const NoteList> m_notes;
    double m_bottom;
    double m_top;
    double m_lineWidth = 0.0;
    int m_hover = 0;
    QHash<QString, QColor> m_colours;
};
