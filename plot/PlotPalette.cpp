/*
 * Builds a plot's colours from the light set, swapping in the given palette's base colour as
 * canvas and, on a dark one, a lighter first leg.
 */
#include "PlotPalette.h"

PlotPalette PlotPalette::standard(const QPalette& palette)
{
    PlotPalette p = light();
    p.canvas = palette.color(QPalette::Base);
    if (isDark(p.canvas))
        p.firstLeg = QColor(0x56, 0xb4, 0xe9);
    return p;
}

PlotPalette PlotPalette::light()
{
    return {Qt::white, QColor(0x00, 0x72, 0xb2), QColor(0xe6, 0x9f, 0x00), QColor(0xcc, 0x79, 0xa7)};
}
