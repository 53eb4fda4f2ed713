#pragma once

#include <QColor>
#include <QString>

class QPainter;
struct PlotOverlay;

// The small name of a lane in its top-left corner: the lane's colour as a
// swatch, the text over a veil of the canvas so that the waveform under it
// does not hide it. Shared by the plots that have lanes.
namespace LaneLabel {

// The right edge of what it drew (the left of the canvas when nothing).
double draw(QPainter& painter, const PlotOverlay& overlay, const QString& text, const QColor& colour, double top);

} // namespace LaneLabel
