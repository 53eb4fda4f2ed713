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
