#include "plot/VBarGraphCursor.h"

#include "WorldCanvas.h"

#include <gtest/gtest.h>

// The widget hands the cursor the whole domain by the visible range.
TEST(VBarGraphCursor, DrawsOneFullHeightColumnAtItsPosition)
{
    VBarGraphCursor cursor(0);
    cursor.setPosition(5);
    WorldCanvas canvas(200, 100, 0, 20, -32768, 32768);
    {
        WorldPainter painter(canvas);
        cursor.draw(&painter, QRectF(0, -32768, 40, 65536));
    }
    EXPECT_EQ(canvas.paintedBox(), QRect(50, 0, 1, 100));
    EXPECT_EQ(canvas.image.pixel(50, 50), QColor(Qt::black).rgb());
}

// A thin cursor is filled rather than stroked; it covers the pixels a
// stroked one-pixel line does, wherever the position and the range's ends
// fall within a pixel.
TEST(VBarGraphCursor, FillsThePixelsAStrokedLineCovers)
{
    struct Case {
        double position, fromY, toY;
    };
    const Case cases[] = {
        {5, -32768, 32768},
        {5.04, -32768, 32768},      // a fraction into column 50
        {5.099, -32768, 32768},     // just short of column 51
        {7.333, -30000, 20000},     // ends inside rows
        {0, -32768, 32768},         // the first column
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        WorldCanvas filled(200, 100, 0, 20, -32768, 32768);
        {
            WorldPainter painter(filled);
            painter.setPen(QPen(Qt::black, 0));
            VBarGraphCursor(c.position).draw(&painter, QRectF(0, c.fromY, 40, c.toY - c.fromY));
        }
        WorldCanvas stroked(200, 100, 0, 20, -32768, 32768);
        {
            WorldPainter painter(stroked);
            QPen pen(Qt::black, 0);
            pen.setCosmetic(true);
            painter.setPen(pen);
            painter.drawLine(QPointF(c.position, c.fromY), QPointF(c.position, c.toY));
        }
        EXPECT_EQ(filled.image, stroked.image);
        EXPECT_FALSE(filled.paintedBox().isNull());
    }
}
