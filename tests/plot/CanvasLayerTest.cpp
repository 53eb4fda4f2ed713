#include "plot/CanvasLayer.h"

#include <QPainter>
#include <QPen>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// A canvas of 100 x 20 pixels at the widget's corner, an eighth of a domain
// unit a pixel (exact in binary, so that a line lands on the same column
// whichever window drew it), with a line at every whole domain value and a
// darker one at every fifth: a picture that shows where every column came
// from.
struct Layer : ::testing::Test {
    static constexpr double Step = 0.125;
    static constexpr int Width = 100;
    static constexpr int Height = 20;

    CanvasLayer layer;
    std::vector<QRectF> clips; // of every strip drawn
    std::vector<CanvasLayer::PlotData> data {{1, 5.0}};
    QColor background = Qt::white;

    CanvasLayer::Look look() const
    {
        CanvasLayer::Look l;
        l.width = Width * Step;
        l.toRange = 1;
        l.canvas = QSize(Width, Height);
        l.canvasColour = background.rgb();
        return l;
    }

    void drawStrip(QPainter& painter, const QTransform& world, double fromX, double toX, const QRectF& clip)
    {
        clips.push_back(clip);
        painter.fillRect(clip, background);
        painter.setTransform(world);
        for (double x = std::ceil(fromX); x <= toX; ++x) {
            QPen pen(int(x) % 5 == 0 ? Qt::black : Qt::gray, 0);
            pen.setCosmetic(true);
            painter.setPen(pen);
            painter.drawLine(QPointF(x, 0), QPointF(x, 1));
        }
    }

    // Brings `l` to the window starting at `from`, the way the widget does.
    void show(CanvasLayer& l, double from)
    {
        const double column = std::round(from / Step);
        const double origin = column * Step;
        const QTransform world = QTransform::fromTranslate(-origin, 0) * QTransform::fromScale(1 / Step, -Height)
            * QTransform::fromTranslate(0, Height - 1);
        l.update({column, look(), data}, world, QPoint(0, 0), origin, Step,
                 [&](QPainter& p, const QTransform& w, double a, double b, const QRectF& c) { drawStrip(p, w, a, b, c); });
    }

    static QImage picture(const CanvasLayer& l)
    {
        QImage image(Width, Height, QImage::Format_RGB32);
        image.fill(Qt::magenta);
        QPainter painter(&image);
        l.draw(painter, QPoint(0, 0));
        return image;
    }

    // The picture a layer drawn afresh for the window shows.
    QImage fresh(double from)
    {
        CanvasLayer l;
        show(l, from);
        return picture(l);
    }
};

// A window that scrolls draws only the columns that came into view, and
// the ring then shows what a fresh drawing shows, across its wrap too.
TEST_F(Layer, ScrollingDrawsOnlyTheNewColumnsAndMatchesAFreshDrawing)
{
    show(layer, 0);
    ASSERT_EQ(layer.fullPaints(), 1);
    struct Move {
        double from;
        bool partial; // false: drawn in full
    };
    // Right and left by a few columns, round the ring more than once, and
    // a jump further than the canvas is wide.
    const std::vector<Move> moves = {{0.5, true},   {1.375, true},  {0.25, true}, {6.0, true}, {9.875, true},
                                     {14.0, true}, {13.125, true}, {40.0, false}, {39.0, true}};
    double before = 0;
    for (const Move& m : moves) {
        const int full = layer.fullPaints();
        const int partial = layer.partialPaints();
        clips.clear();
        show(layer, m.from);
        EXPECT_EQ(layer.partialPaints() - partial, m.partial ? 1 : 0) << m.from;
        EXPECT_EQ(layer.fullPaints() - full, m.partial ? 0 : 1) << m.from;
        double drawn = 0;
        for (const QRectF& c : clips)
            drawn += c.width();
        // The columns that came in and a margin of three for the lines
        // that join them.
        if (m.partial)
            EXPECT_LE(drawn, std::fabs(m.from - before) / Step + 3) << m.from;
        before = m.from;
        EXPECT_EQ(picture(layer), fresh(m.from)) << m.from;
    }
    // The same window again draws nothing.
    clips.clear();
    show(layer, 39.0);
    EXPECT_TRUE(clips.empty());
    // A window no column grid holds (zoomed in without end) draws anew;
    // its shift is never made an int.
    const int full = layer.fullPaints();
    show(layer, NAN);
    EXPECT_EQ(layer.fullPaints(), full + 1);
}

TEST_F(Layer, ANewLookDrawsEverythingAgain)
{
    show(layer, 2);
    background = QColor(Qt::yellow);
    clips.clear();
    show(layer, 2);
    EXPECT_EQ(layer.fullPaints(), 2);
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_EQ(clips[0], QRectF(0, 0, Width, Height));
    EXPECT_EQ(QColor(picture(layer).pixel(1, 1)), QColor(Qt::yellow));
}

// Data only ever grows: a grown plot has its columns from a little before
// its old end drawn again; data that changed otherwise draws everything.
TEST_F(Layer, GrownDataDrawsFromItsOldEnd)
{
    show(layer, 0); // the plot reaches 5.0, column 40
    data = {{2, 7.0}};
    clips.clear();
    show(layer, 0);
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_NEAR(clips[0].left(), 37, 1e-9);
    EXPECT_EQ(layer.partialPaints(), 1);

    data = {{3, 6.0}}; // shorter: not a growth
    clips.clear();
    show(layer, 0);
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_EQ(clips[0].left(), 0);
    EXPECT_EQ(layer.fullPaints(), 2);
    EXPECT_EQ(layer.drawn().data, data);
}

// The texts over a still window are drawn straight the first time, into
// a picture the second, and from the picture after that.
TEST_F(Layer, TextsOverAStillWindowAreKeptInAPicture)
{
    show(layer, 0);
    QImage widget(Width, Height, QImage::Format_RGB32);
    widget.fill(Qt::white);
    int straight = 0; // onto the widget
    int recorded = 0; // into the picture
    const auto texts = [&](QPainter& painter, const QRegion&) {
        ++(painter.device() == &widget ? straight : recorded);
        painter.fillRect(QRect(0, 0, 10, 10), Qt::red);
    };
    CanvasLayer::OverlayKey key {0, 10, look(), data};
    const QRegion strip(QRect(0, 0, 30, Height));
    QPainter painter(&widget);
    layer.drawTexts(painter, QPoint(0, 0), key, strip, texts);
    EXPECT_EQ(straight, 1);
    EXPECT_FALSE(layer.hasTextPicture());
    layer.drawTexts(painter, QPoint(0, 0), key, strip, texts);
    EXPECT_EQ(recorded, 1);
    EXPECT_TRUE(layer.hasTextPicture());
    layer.drawTexts(painter, QPoint(0, 0), key, strip, texts);
    EXPECT_EQ(straight + recorded, 2) << "drawn from the picture";
    painter.end();
    EXPECT_EQ(QColor(widget.pixel(5, 5)), QColor(Qt::red));

    key.fromDomain = 0.5; // the window moved
    painter.begin(&widget);
    layer.drawTexts(painter, QPoint(0, 0), key, strip, texts);
    EXPECT_EQ(straight, 2);
    EXPECT_FALSE(layer.hasTextPicture());
}

} // namespace
