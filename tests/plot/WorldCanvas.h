#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QTransform>

// An image painted the way the plot widget paints its canvas: the world
// window [fromX, toX] x [fromY, toY] over the whole image, the range
// pointing up, the origin at the bottom-left pixel.
struct WorldCanvas {
    WorldCanvas(int width, int height, double fromX, double toX, double fromY, double toY)
        : image(width, height, QImage::Format_RGB32)
    {
        image.fill(Qt::white);
        transform.translate(0, height - 1);
        transform.scale(width / (toX - fromX), -height / (toY - fromY));
        transform.translate(-fromX, -fromY);
    }

    // The domain width of one pixel, as the widget hands it to the plots.
    double xStep() const
    {
        const QTransform inverse = transform.inverted();
        return inverse.map(QPointF(1, 0)).x() - inverse.map(QPointF(0, 0)).x();
    }

    bool painted(int x, int y) const { return image.pixel(x, y) != QColor(Qt::white).rgb(); }

    // The bounding box of every painted pixel (null when none is).
    QRect paintedBox() const
    {
        QRect box;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (painted(x, y))
                    box |= QRect(x, y, 1, 1);
        return box;
    }

    QImage image;
    QTransform transform;
};

// Opens a painter on the canvas with its world transform set.
struct WorldPainter : QPainter {
    explicit WorldPainter(WorldCanvas& canvas)
        : QPainter(&canvas.image)
    {
        setTransform(canvas.transform);
    }
};
