#pragma once

#include <QFontMetricsF>
#include <QString>
#include <QStringList>

#include <vector>

class TextCache;

// Places the texts of event markers in rows beside their markers so that
// no two overlap: each label goes into the first row free at its marker,
// the lines of events at the same time into rows one under the other. When
// every row is taken, the label that reaches furthest into the new one's
// place is cut back to end before it (elided, "…"), or dropped when too
// little of it would be left. Labels also stop at the right edge. A label
// is never wider than `maxWidth`. A marker too near the right edge for its
// text has it on its left instead, where the row is free. Pure layout; no
// state.
namespace EventLabelLayout {

struct Marker {
    double x; // pixel of the marker line
    QStringList lines; // the event's text, one entry per line
};

struct Label {
    int marker; // index into the markers given
    int line; // which of its lines
    int row; // 0 is the top row
    double x; // where the text starts
    double width; // of the elided text
    QString text; // elided to fit
};

struct Frame {
    int rows = 1;
    double left = 0; // no text before this pixel
    double right = 0; // no text beyond this pixel
    double gap = 3; // between a marker and its text, and between labels
    double maxWidth = 200;
    double firstRowStart = -1e300; // row 0 is taken left of here (a lane label)
};

// `markers` in any order; the labels come in the markers' x order (events
// at one time in the order given). Widths come from `texts` when given (the
// same font as `fm`).
std::vector<Label> layout(const std::vector<Marker>& markers, const Frame& frame, const QFontMetricsF& fm,
                          TextCache* texts = nullptr);

} // namespace EventLabelLayout
