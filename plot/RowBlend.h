#pragma once

#include <QColor>
#include <QRgb>

// Blends `c` at alpha `a` (0-255) over the premultiplied pixels `row` holds
// at [from, to): the views that shade spans build one row of pixels this
// way and stretch it over their band, rather than asking the painter for
// a translucent rectangle per span.
inline void blendRow(QRgb* row, int from, int to, const QColor& c, int a)
{
    const uint sr = uint(c.red() * a / 255);
    const uint sg = uint(c.green() * a / 255);
    const uint sb = uint(c.blue() * a / 255);
    const uint keep = 255 - uint(a);
    for (int x = from; x < to; ++x) {
        const QRgb d = row[x];
        row[x] = qRgba(int(sr + qRed(d) * keep / 255), int(sg + qGreen(d) * keep / 255), int(sb + qBlue(d) * keep / 255),
                       int(uint(a) + qAlpha(d) * keep / 255));
    }
}
