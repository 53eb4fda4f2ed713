#include "plot/TextCache.h"

#include <QImage>
#include <QPainter>
#include <QStaticText>

#include <gtest/gtest.h>

namespace {

// `text` with its baseline at `baseline`, through the cache (its picture)
// or drawn straight as a static text on the same whole pixels.
QImage drawn(const QString& text, QPointF baseline, QPoint shift, bool cached, QImage::Format format)
{
    QImage image(160, 40, format);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.translate(shift);
    painter.setPen(QColor(0x20, 0x60, 0xa0));
    TextCache texts;
    QFont font;
    font.setPixelSize(13);
    texts.setFont(font);
    if (cached) {
        texts.draw(painter, baseline, text);
    } else {
        QStaticText s(text);
        s.setTextFormat(Qt::PlainText);
        s.prepare(QTransform(), font);
        painter.setFont(font);
        painter.drawStaticText(QPointF(std::round(baseline.x()), std::round(baseline.y() - texts.metrics().ascent())),
                               s);
    }
    return image;
}

} // namespace

// Texts the widget draws on every paint come from pictures; what lands on
// the screen is what drawing them straight gives, wherever the text
// stands.
TEST(TextCache, APictureDrawsThePixelsOfTheTextDrawnStraight)
{
    struct Case {
        const char* text;
        QPointF baseline;
        QPoint shift;
    };
    const Case cases[] = {
        {"0:00:12", {10, 20}, {}},
        {"0:01:05.250", {33.4, 21.6}, {}},   // a fraction off the pixel grid
        {"Hold", {2, 15}, {17, 3}},          // under a translated painter
        {"Wjy_ (f)", {40, 18}, {}},          // ink below the baseline and past the advance
    };
    for (const QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.text);
            const QString text = QString::fromLatin1(c.text);
            const QImage straight = drawn(text, c.baseline, c.shift, false, format);
            const QImage cached = drawn(text, c.baseline, c.shift, true, format);
            EXPECT_EQ(cached, straight);
            EXPECT_NE(cached, drawn(QString(), c.baseline, c.shift, true, format)) << "some ink";
        }
    }
}
