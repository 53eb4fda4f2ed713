#pragma once

#include <QIcon>

class QPalette;

// The window's icons: the platform theme's where it has them, else drawn
// here in the palette's text colour, so that they stand out on a dark
// palette as on a light one. Drawn at the sizes a toolbar asks for at any
// device pixel ratio (QIcon scales the vector drawing's pixmaps).
//
// Stateless; GUI thread only (QPixmap).
class PaletteIcons {
public:
    enum class Kind { Play, Pause, Stop, Previous, Next, Back, Forward, ZoomIn, ZoomOut, Fit, Open };

    static QIcon icon(Kind kind, const QPalette& palette);
    // The drawn icon alone, whatever the theme has.
    static QIcon drawn(Kind kind, const QPalette& palette);
};
