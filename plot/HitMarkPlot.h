#pragma once

#include "Plot.h"

#include <vector>

// Where a search found what it looked for, all at once: each hit shaded
// over its leg's band in the marks' colour (over every leg for a hit of no
// leg, an event or a note), at least a pixel wide; the current hit in a
// colour of its own, stronger, with its edges drawn, so that it stands out
// among the others.
//
// The marks' shading is the same down every column of a band: it is put
// together in one row of pixels per band and stretched over it, so that a
// thousand hits cost a row's worth of blending, not a thousand fills.
//
// The bands lie between `bottom` and `top` in plot units, split in halves
// for two legs (the first leg below, as the waveform has it).
// GUI thread only.
class HitMarkPlot : public Plot {
public:
    struct Mark {
        double from = 0;
        double to = 0;
        int leg = -1; // 0, 1, or -1 for all the legs

        bool operator==(const Mark&) const = default;
    };

    HitMarkPlot(const QString& name, double bottom, double top, int legs);
    ~HitMarkPlot() override;

    void draw(double fromX, double toX, double fromY, double toY, double xStep, QPainter* painter) override;
    quint64 revision(double* extent) const override;
    // Marks of a search, not data of the call's own: not in the legend.
    bool listed() const override { return false; }

    // Replaces the marks (sorted here by start); `current` is the index in
    // `marks` of the hit gone to, -1 for none.
    void setMarks(std::vector<Mark> marks, int current);
    // The marks by start, and the current one's index among them.
    const std::vector<Mark>& marks() const { return m_marks; }
    int current() const { return m_current; }
    void setLegs(int legs);
    int legs() const { return m_legs; }
    void setCurrentColour(const QColor& colour) { m_currentColour = colour; }
    const QColor& currentColour() const { return m_currentColour; }

private:
    // The band of `leg` in plot units, bottom then top.
    std::pair<double, double> band(int leg) const;

    std::vector<Mark> m_marks;
    int m_current = -1;
    double m_longest = 0; // seconds, of the longest mark
    double m_bottom;
    double m_top;
    int m_legs;
    quint64 m_revision = 1;
    QColor m_currentColour;
};
