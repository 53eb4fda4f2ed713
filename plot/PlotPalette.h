#pragma once

#include <QColor>
#include <QPalette>

// The colours of a call's picture, told apart by readers with any colour
// vision (the blue, orange and reddish purple of the Okabe-Ito set): the
// legs blue and orange, the events in a third colour. The lanes are
// labelled as well, so that colour is never the only cue. A dark canvas
// gets a lighter blue, which keeps its contrast there.
struct PlotPalette {
    QColor canvas;
    QColor firstLeg;
    QColor secondLeg;
    QColor events;

    // For a canvas in the given palette's base colour.
    static PlotPalette standard(const QPalette& palette);
    static PlotPalette light();
    static bool isDark(const QColor& canvas) { return canvas.lightness() < 128; }
};
