#include "GraphTestSupport.h"

#include "plot/EventPlot.h"
#include "plot/FormatTime.h"
#include "plot/LinearPlot.h"
#include "plot/RecordingView.h"
#include "recording/Recording.h"
#include "recording/PcmStore.h"
#include "plot/VBarGraphCursor.h"

#include <QFontMetrics>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Distinct from the black, light grey and red that the tests probe for, so a pixel of exactly this
// colour means bare canvas.
const QColor canvasColour("#3050a0");

// 200 x 120 pixels over the window [0, 10] x [-20, 20]: with no title or
// labels one domain unit is 20 pixels, one range unit 3 pixels, and range
// value y lies on row 119 - 3 (y + 20).
struct Painted : ::testing::Test {
    TestGraph g;

    void SetUp() override
    {
        g.resize(200, 120);
        g.setCanvasColor(canvasColour.name());
        g.setWindow(0, 10, -20, 20);
    }

    // Replaces the whole flag set, so nothing enabled by an earlier case leaks into this picture.
    QImage paint(int flags)
    {
        g.setDrawFlags(flags);
        return renderGraph(g);
    }
};

TEST_F(Painted, CanvasRectangleFollowsTheFlags)
{
    const int W = 200;
    const int H = 120;
    const int h = QFontMetrics(g.font()).height();
    // The corner points are inclusive. The margins scale with the font height h: two text lines
    // plus 6 pixels on the left and below, one line plus 6 on top and on the right. One title or
    // label flag is enough to reserve all four margins.
    const QRect labelled(QPoint(2 * h + 6, h + 6), QPoint(W - h - 6, H - 2 * h - 6));
    const QRect whole(0, 0, W, H);
    struct Case {
        int flags;
        QRect area; // canvas plus strip
    };
    const std::vector<Case> cases = {
        {0, whole},
        {Graph::DrawScrollBar, whole},
        {Graph::DrawLegend | Graph::DrawHGrid | Graph::DrawCursor, whole},
        {Graph::DrawTitle, labelled},
        {Graph::DrawDomainLabel, labelled},
        {Graph::DrawRangeLabel | Graph::DrawScrollBar, labelled},
        {Graph::DrawTitle | Graph::DrawLabels | Graph::DrawScrollBar, labelled},
    };
    // The window covers the bounds, so the thumb tints the whole strip.
    g.setMinDomain(0);
    g.setMaxDomain(10);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        const QImage image = paint(c.flags);
        const bool strip = c.flags & Graph::DrawScrollBar;
        QRect canvas = c.area;
        // setTop moves only the upper edge, so the strip takes its 15 rows from the canvas and the
        // bottom stays put: with no labels the canvas covers rows 15 to 119.
        if (strip)
            canvas.setTop(canvas.top() + 15);
        EXPECT_EQ(g.canvasRect(), canvas);
        EXPECT_EQ(g.scrollbarRect(), strip ? QRect(c.area.topLeft(), QSize(c.area.width(), 15)) : QRect());

        for (QPoint p : {canvas.topLeft(), canvas.topRight(), canvas.bottomLeft(), canvas.bottomRight()})
            EXPECT_EQ(QColor(image.pixel(p)), canvasColour) << p.x() << "," << p.y();
        const int midX = canvas.center().x();
        const int midY = canvas.center().y();
        // One pixel beyond the middle of each side. Together with the corners this pins the
        // rectangle from inside and outside, so a canvas painted one pixel too large fails as
        // well.
        const std::vector<QPoint> outside = {{canvas.left() - 1, midY}, {canvas.right() + 1, midY},
            {midX, canvas.top() - 1}, {midX, canvas.bottom() + 1}};
        for (QPoint p : outside) {
            // Without margins most of these probes fall off the image. The one above the canvas
            // stays inside when the strip is drawn, and there it meets the tinted thumb.
            if (image.rect().contains(p)) {
                EXPECT_NE(QColor(image.pixel(p)), canvasColour) << p.x() << "," << p.y();
            }
        }
        // Sharing any bit with DrawLabels is enough here. The canvas then has a black line
        // directly outside its left and bottom edges.
        if (c.flags & Graph::DrawLabels) {
            EXPECT_EQ(QColor(image.pixel(canvas.left() - 1, midY)), QColor(Qt::black));
            EXPECT_EQ(QColor(image.pixel(midX, canvas.bottom() + 1)), QColor(Qt::black));
        }
    }
}

TEST_F(Painted, PaintPullsTheWindowInsideTheDomainBounds)
{
    struct Case {
        double from, to, min, max, wantFrom, wantTo;
    };
    // A window that sticks out is shifted first, which keeps its width, and cut only if it is
    // wider than the bounds. [12, 14] moves left by 4 to [8, 10], while [-3, 2] moves right by 3
    // to [0, 5].
    const std::vector<Case> cases = {
        {-20, 20, 0, 10, 0, 10}, // shifted right to [0, 40], then cut at 10
        {5, 15, 0, 10, 0, 10},
        {-3, 2, 0, 10, 0, 5},
        {12, 14, 0, 10, 8, 10},
        {2, 4, 0, 10, 2, 4},
    };
    for (const Case& c : cases) {
        g.setWindow(c.from, c.to, -20, 20);
        g.setMinDomain(c.min);
        g.setMaxDomain(c.max);
        // The bounds act during painting, not in the setters, so the window can be read back only
        // after a paint.
        paint(0);
        EXPECT_EQ(g.fromDomain(), c.wantFrom) << c.from << ".." << c.to;
        EXPECT_EQ(g.toDomain(), c.wantTo) << c.from << ".." << c.to;
    }
}

TEST_F(Painted, GridLinesLieAtEachResolutionStepInsideTheWindow)
{
    // Collects the rows, top to bottom, where column x has exactly the grid's light grey. A
    // blended or antialiased line would not be counted.
    auto greyRows = [](const QImage& image, int x) {
        std::vector<int> rows;
        for (int y = 0; y < image.height(); ++y) {
            if (QColor(image.pixel(x, y)) == QColor(Qt::lightGray))
                rows.push_back(y);
        }
        return rows;
    };
    struct Case {
        double resolution;
        std::vector<int> rows;
    };
    // Lines are counted up from the window's lower edge at -20, not from multiples of the
    // resolution: with 7 the first is at -13, on row 119 - 3 * 7 = 98. A step of 40 first lands on
    // the upper edge and gives no line, and 0 turns the grid off.
    const std::vector<Case> cases = {
        {10, {89, 59, 29}}, // -10, 0, 10
        {7, {98, 77, 56, 35}}, // -13, -6, 1, 8
        {40, {}},
        {0, {}},
    };
    for (const Case& c : cases) {
        g.setGridResolution(c.resolution);
        std::vector<int> want = c.rows;
        // The cases list rows in order of rising range value, which is upwards on screen, while
        // greyRows reports them downwards.
        std::sort(want.begin(), want.end());
        EXPECT_EQ(greyRows(paint(Graph::DrawHGrid), 100), want) << c.resolution;
    }
    EXPECT_TRUE(greyRows(paint(0), 100).empty());

    // A resolution far below a pixel still paints, in about a row per line.
    g.setGridResolution(1e-12);
    // Stepping through this window by 1e-12 would take 4e13 steps, so the test finishes only if
    // the painting limits the number of lines. At least 100 of the 120 rows must come out grey.
    EXPECT_GE(greyRows(paint(Graph::DrawHGrid), 100).size(), 100u);
}

TEST_F(Painted, AxisLinesCrossAtTheWorldOrigin)
{
    // Centres the origin: x = 0 falls on column 100 and y = 0 on row 59. Each axis is probed on
    // both sides of the crossing, and (50, 30) lies on neither.
    g.setWindow(-5, 5, -20, 20);
    const QImage image = paint(Graph::DrawAxis);
    EXPECT_EQ(QColor(image.pixel(100, 10)), QColor(Qt::lightGray));
    EXPECT_EQ(QColor(image.pixel(100, 110)), QColor(Qt::lightGray));
    EXPECT_EQ(QColor(image.pixel(20, 59)), QColor(Qt::lightGray));
    EXPECT_EQ(QColor(image.pixel(180, 59)), QColor(Qt::lightGray));
    EXPECT_EQ(QColor(image.pixel(50, 30)), canvasColour);
}

TEST_F(Painted, CursorIsAFullHeightColumnWhateverTheCursorFlag)
{
    // Position 2.5 at 20 pixels per unit is column 50.
    VBarGraphCursor cursor(2.5);
    g.setGraphCursor(&cursor);
    for (int flags : {0, int(Graph::DrawCursor)}) {
        const QImage image = paint(flags);
        std::vector<int> columns;
        for (int x = 0; x < image.width(); ++x) {
            if (QColor(image.pixel(x, 60)) == QColor(Qt::black))
                columns.push_back(x);
        }
        // Exactly one column may be black, so this fails for a missing cursor as well as for a
        // line two pixels wide.
        EXPECT_EQ(columns, std::vector<int> {50}) << flags;
        EXPECT_EQ(QColor(image.pixel(50, 0)), QColor(Qt::black));
        EXPECT_EQ(QColor(image.pixel(50, 119)), QColor(Qt::black));
    }
    // 12 lies right of the window's end at 10. The last column must stay bare, which shows that
    // the cursor is left out and not pinned to the edge.
    cursor.setPosition(12);
    EXPECT_EQ(QColor(paint(0).pixel(199, 60)), canvasColour);
}

TEST_F(Painted, SelectionIsTintedWhereItCrossesTheWindow)
{
    // With the scrollbar colour "black" the expected tint is the canvas colour at half brightness,
    // not black itself. Other colours are blended in as they are.
    const QColor darkened = blended(canvasColour, canvasColour.darker(200));
    struct Case {
        double from, to;
        const char* scrollbar;
        std::vector<std::pair<int, QColor>> probes; // column, colour
    };
    // Selection ends fall on column 20 * value, so [3, 4] covers columns 60 to 80. The probes keep
    // a pixel or two away from the ends, where rounding could decide. A selection that covers the
    // window on both sides leaves it untinted, as does an empty one, while one that crosses a
    // single edge is tinted up to that edge.
    const std::vector<Case> cases = {
        {3, 4, "black", {{61, darkened}, {70, darkened}, {79, darkened}, {58, canvasColour}, {82, canvasColour}}},
        {-5, 15, "black", {{100, canvasColour}}},
        {8, 15, "black", {{158, canvasColour}}},
        {8, 15, "black", {{170, darkened}, {199, darkened}}},
        {-5, 2, "black", {{0, darkened}, {38, darkened}, {42, canvasColour}}},
        {3, 4, "#ff0000", {{70, blended(canvasColour, Qt::red)}}},
        {3, 3, "black", {{60, canvasColour}}},
    };
    for (const Case& c : cases) {
        g.setScrollbarColor(c.scrollbar);
        g.setSelection(c.from, c.to);
        const QImage image = paint(0);
        for (const auto& [x, colour] : c.probes) {
            EXPECT_TRUE(near(image.pixel(x, 60), colour))
                << "[" << c.from << ", " << c.to << "] " << c.scrollbar << " at " << x << ": got "
                << QColor(image.pixel(x, 60)).name().toStdString() << " want " << colour.name().toStdString();
            // The highlight spans the whole range.
            EXPECT_EQ(image.pixel(x, 1), image.pixel(x, 118));
        }
    }
}

TEST_F(Painted, ScrollbarThumbMarksTheWindowInTheOverview)
{
    g.setMinDomain(0);
    g.setMaxDomain(10);
    g.setWindow(2, 4, -20, 20);
    const QImage image = paint(Graph::DrawScrollBar);
    // The thumb follows the same colour rule as the selection: "black" would stand for a darkened
    // canvas, and the default colour behaves alike here.
    const QColor thumb = blended(canvasColour, canvasColour.darker(200));
    for (int y : {0, 7, 14}) {
        // The window [2, 4] in the bounds [0, 10] takes up 200 * 2 / 10 = 40 pixels from column
        // 40, so 79 is the last tinted column and 39 and 80 are the neighbours that must stay
        // plain.
        for (int x : {40, 60, 79})
            EXPECT_TRUE(near(image.pixel(x, y), thumb)) << x << "," << y;
        for (int x : {0, 39, 80, 199})
            EXPECT_EQ(QColor(image.pixel(x, y)), canvasColour) << x << "," << y;
    }
    // The strip is 15 rows high, so row 15 already belongs to the canvas even below the thumb.
    EXPECT_EQ(QColor(image.pixel(60, 15)), canvasColour);

    g.setScrollbarColor("#00c000");
    EXPECT_TRUE(near(paint(Graph::DrawScrollBar).pixel(60, 7), blended(canvasColour, QColor("#00c000"))));
}

// Whether `text` in the widget's font stands at `baseline` in `image`: the
// same text drawn by hand there inks exactly the same pixels. Where the text
// runs over other drawing, only its solid pixels are compared.
void expectTextAt(const QImage& image, const Graph& g, const QString& text, QPoint baseline, bool overDrawing = false)
{
    const QFontMetrics fm(g.font());
    QImage expected(image.size(), image.format());
    // Pixel (0, 0) serves as the background colour here and in the ink count below, so callers
    // need a picture whose top left corner is plain widget background.
    expected.fill(image.pixel(0, 0));
    QPainter p(&expected);
    p.setFont(g.font());
    p.setPen(g.palette().color(QPalette::WindowText));
    p.drawText(baseline, text);
    p.end();
    // Clipped to the image, because text placed at an edge may have a bounding box that reaches
    // past it. The assertion leaves only this helper, not the calling test.
    const QRect box = fm.boundingRect(text).translated(baseline) & image.rect();
    ASSERT_FALSE(box.isEmpty()) << text.toStdString();
    int inked = 0;
    int differing = 0;
    const QRgb solid = g.palette().color(QPalette::WindowText).rgb();
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x) {
            // The soft edge pixels of a glyph are mixed with whatever lies beneath, so over a line
            // or the canvas only fully covered pixels can be predicted.
            const bool compared = overDrawing ? expected.pixel(x, y) == solid : true;
            // Counts the ink of the hand-drawn text, so that a comparison of nothing with nothing
            // cannot pass.
            inked += expected.pixel(x, y) != image.pixel(0, 0);
            differing += compared && expected.pixel(x, y) != image.pixel(x, y);
        }
    }
    EXPECT_GT(inked, 0) << text.toStdString();
    EXPECT_EQ(differing, 0) << text.toStdString();
}

TEST_F(Painted, EndValuesStandAtTheCanvasCorners)
{
    g.setDomainLabel("");
    g.setRangeLabel("");
    // The fractions show which way range values are cut: -3.7 reads "-3" and 20.9 reads "20", so
    // the cut goes towards zero. Rounding down would give "-4".
    g.setWindow(0, 10, -3.7, 20.9);
    const QImage image = paint(Graph::DrawLabels);
    const QRect canvas = g.canvasRect();
    const QFontMetrics fm(g.font());
    auto width = [&](const QString& s) { return fm.size(Qt::TextSingleLine, s).width(); };

    // Domain values are centred under the canvas's two ends, one font height below its last row.
    // Range values end 4 pixels left of the canvas, the lower one on the bottom row and the upper
    // one just above the top row.
    expectTextAt(image, g, "0", canvas.bottomLeft() + QPoint(-width("0") / 2, fm.height()));
    expectTextAt(image, g, "10", canvas.bottomLeft() + QPoint(canvas.width() - width("10") / 2, fm.height()));
    expectTextAt(image, g, "-3", canvas.bottomLeft() + QPoint(-width("-3") - 4, 0));
    expectTextAt(image, g, "20", QPoint(canvas.left() - width("20") - 4, canvas.top() - 1));
}

TEST_F(Painted, WideEndValuesStayInsideTheWidget)
{
    // Centred on the canvas's right end, "24.5495" would run past the
    // widget; left of the canvas, "-32768" would lose its first digits.
    g.setDomainLabel("");
    g.setRangeLabel("");
    g.setWindow(0, 24.5495, -32768, 32768);
    const QImage image = paint(Graph::DrawLabels);
    const QRect canvas = g.canvasRect();
    const QFontMetrics fm(g.font());
    auto width = [&](const QString& s) { return fm.size(Qt::TextSingleLine, s).width(); };
    // Text widths depend on the font. These two checks stop the test if the values would fit
    // anyway, since it would then prove nothing.
    ASSERT_GT(canvas.right() + width("24.5495") / 2, g.width()) << "the case needs a value that would overflow";
    ASSERT_LT(canvas.left() - width("-32768") - 4, 0);

    // The domain value is pushed left until it ends at the widget's edge, and the range values
    // start at column 0. They may then run over the canvas and its border, hence the comparison of
    // solid pixels only.
    expectTextAt(image, g, "24.5495", QPoint(g.width() - width("24.5495"), canvas.bottom() + fm.height()), true);
    expectTextAt(image, g, "-32768", QPoint(0, canvas.bottom()), true);
    expectTextAt(image, g, "32768", QPoint(0, canvas.top() - 1), true);
}

TEST_F(Painted, RangeEndValuesAreTruncated)
{
    g.setRangeLabel("");
    // With no plot and no grid, the range end shows up in the picture only through its text. Equal
    // images therefore mean equal text: 32767.9 must look like 32767, and 32768 must not.
    g.setWindow(0, 10, -20, 32767.9);
    const QImage truncated = paint(Graph::DrawRangeLabel);
    g.setWindow(0, 10, -20, 32767);
    EXPECT_EQ(paint(Graph::DrawRangeLabel), truncated);
    g.setWindow(0, 10, -20, 32768);
    EXPECT_NE(paint(Graph::DrawRangeLabel), truncated);
}

TEST_F(Painted, PlotsAreDrawnThroughTheirPlacement)
{
    auto* placed = new FixedPlot("placed", {{5, 2.5}});
    // Placement turns a plot value v into the world value scale * v + offset, here 2 * 2.5 + 5 =
    // 10. It applies to the range only, so the x of 5 stays as it is.
    placed->setScale(2);
    placed->setOffset(5);
    auto* hidden = new FixedPlot("hidden", {{1, 1}});
    hidden->setVisible(false);
    g.addPlot(placed);
    g.addPlot(hidden);
    paint(0);

    ASSERT_EQ(placed->draws.size(), 1u);
    const FixedPlot::Draw& d = placed->draws[0];
    EXPECT_EQ(d.fromX, 0);
    EXPECT_EQ(d.toX, 10);
    // The range limits arrive in world units, not converted to the plot's own. Only the painter's
    // transform carries the placement.
    EXPECT_EQ(d.fromY, -20);
    EXPECT_EQ(d.toY, 20);
    // Domain units per pixel: 10 / 200.
    EXPECT_DOUBLE_EQ(d.xStep, 0.05);
    // Plot (5, 2.5) is world (5, 10).
    const QPointF at = d.transform.map(QPointF(5, 2.5));
    EXPECT_NEAR(at.x(), 100, 1e-9);
    // World 10 is row 119 - 3 * 30 = 29.
    EXPECT_NEAR(at.y(), 29, 1e-9);
    EXPECT_TRUE(hidden->draws.empty());
}

TEST_F(Painted, OverviewDrawsTheWholeDomainAndIsCached)
{
    auto* plot = new FixedPlot("plot", {{50, 2.5}});
    plot->setScale(2);
    plot->setOffset(5);
    g.addPlot(plot);
    g.setMinDomain(0);
    g.setMaxDomain(100);
    paint(Graph::DrawScrollBar);

    ASSERT_EQ(plot->pixmapDraws(), 1);
    const FixedPlot::Draw& d = plot->draws[0];
    ASSERT_TRUE(d.toPixmap);
    EXPECT_EQ(d.fromX, 0);
    EXPECT_EQ(d.toX, 100);
    EXPECT_DOUBLE_EQ(d.xStep, 0.5);
    // Plot (50, 2.5) is world (50, 10): half way across, a quarter down.
    const QPointF at = d.transform.map(QPointF(50, 2.5));
    EXPECT_NEAR(at.x(), 100, 1e-9);
    EXPECT_NEAR(at.y(), 3.75, 1e-9);
    EXPECT_FALSE(g.isOverviewDirty());
    EXPECT_EQ(g.overviewPixmap().size(), QSize(200, 15));

    g.setWindow(30, 40, -20, 20);
    paint(Graph::DrawScrollBar);
    EXPECT_EQ(plot->pixmapDraws(), 1) << "moving the window keeps the overview";

    g.setOverviewDirty();
    paint(Graph::DrawScrollBar);
    EXPECT_EQ(plot->pixmapDraws(), 2);

    g.resize(300, 120);
    paint(Graph::DrawScrollBar);
    EXPECT_EQ(plot->pixmapDraws(), 3);
    EXPECT_EQ(g.overviewPixmap().width(), 300);

    g.setMinDomain(-10);
    paint(Graph::DrawScrollBar);
    EXPECT_EQ(plot->pixmapDraws(), 4) << "new bounds draw it at once";

    // A domain that grows block by block (a download) draws it a few times
    // a second: the blocks of the next moments wait, then all show.
    g.setMaxDomain(200);
    g.setMaxDomain(210);
    paint(Graph::DrawScrollBar);
    EXPECT_EQ(plot->pixmapDraws(), 4);
    EXPECT_TRUE(g.isOverviewDirty());
    ASSERT_TRUE(QTest::qWaitFor([&] {
        paint(Graph::DrawScrollBar);
        return plot->pixmapDraws() == 5;
    }));
    EXPECT_EQ(plot->draws.back().toX, 210);
    EXPECT_FALSE(g.isOverviewDirty());
}

TEST_F(Painted, LegendHangsFromTheCanvasTopRight)
{
    g.addPlot(new EventPlot(0, 1, "status", Qt::red, std::make_shared<EventList>()));
    const QImage image = paint(Graph::DrawLegend);
    const QSize legend = g.legendPixmap().size();
    const QPoint corner(199 - legend.width(), -1);
    EXPECT_EQ(QColor(image.pixel(corner + QPoint(6, 6))), QColor(Qt::red));
    EXPECT_EQ(QColor(image.pixel(corner + QPoint(legend.width() - 2, legend.height() / 2))), QColor(Qt::lightGray));
    EXPECT_EQ(QColor(image.pixel(199, legend.height() / 2)), canvasColour);
    EXPECT_EQ(QColor(paint(0).pixel(corner + QPoint(6, 6))), canvasColour);
}

TEST_F(Painted, DegenerateWindowsAndSizesPaintWithoutFault)
{
    VBarGraphCursor cursor(1);
    g.setGraphCursor(&cursor);
    g.addPlot(new FixedPlot("plot", {{0, 0}, {1, 1}}));
    struct Case {
        QSize size;
        double from, to, fromR, toR, min, max;
        int flags;
    };
    const int all = Graph::DrawAxis | Graph::DrawTitle | Graph::DrawLabels | Graph::DrawLegend | Graph::DrawHGrid
        | Graph::DrawScrollBar;
    const std::vector<Case> cases = {
        {{200, 120}, 3, 3, -20, 20, -1e9, 1e9, all},
        {{200, 120}, 0, 10, 5, 5, -1e9, 1e9, all},
        {{200, 120}, 0, 10, -20, 20, 0, 0, all}, // no decoded audio yet
        {{200, 120}, NAN, 10, -20, 20, 0, 10, all},
        {{20, 10}, 0, 10, -20, 20, 0, 10, all},
        {{1, 1}, 0, 10, -20, 20, 0, 10, Graph::DrawScrollBar},
    };
    g.setGridResolution(1);
    // A good paint first: its world transform is the one clicks use.
    g.resize(200, 120);
    g.setWindow(0, 10, -20, 20);
    (void)paint(all);
    const QTransform good = g.graphLayout().canvasToWorld;
    ASSERT_TRUE(good.isInvertible());
    for (const Case& c : cases) {
        g.resize(c.size);
        g.setWindow(c.from, c.to, c.fromR, c.toR);
        g.setMinDomain(c.min);
        g.setMaxDomain(c.max);
        const QImage image = paint(c.flags);
        EXPECT_EQ(image.size(), c.size);
        // A window without width or height, or a canvas without pixels,
        // gives no transform of its own: a click still maps somewhere real.
        const QPointF world = g.graphLayout().canvasToWorld.map(QPointF(10, 10));
        EXPECT_TRUE(std::isfinite(world.x()) && std::isfinite(world.y())) << c.size.width() << " " << c.from;
        EXPECT_TRUE(g.graphLayout().canvasToWorld.isInvertible());
    }
}

TEST(FormatTime, HoursMinutesSecondsAndFlooredMilliseconds)
{
    // 5.1 has no exact binary form and is stored slightly below, so cutting the milliseconds gives
    // 099. For the same reason of cutting, 59.9999 does not carry into the next minute. Negative
    // and undefined times read as zero.
    const std::vector<std::pair<double, const char*>> cases = {
        {0, "0:00:00.000"},
        {5.25, "0:00:05.250"},
        {5.1, "0:00:05.099"},
        {59.9999, "0:00:59.999"},
        {3725.25, "1:02:05.250"},
        {36000, "10:00:00.000"},
        {-1, "0:00:00.000"},
        {NAN, "0:00:00.000"},
    };
    for (const auto& [t, text] : cases)
        EXPECT_EQ(formatTime(t), text) << t;
}

TEST(FormatTime, FormattedTextReadsBackAndOtherTextIsRefused)
{
    // The text loses up to a millisecond by cutting, hence the tolerance. The last value is more
    // than 34 hours, so hours must not wrap at a day.
    for (double t : {0.0, 5.25, 3725.25, 36000.0, 123456.789})
        EXPECT_NEAR(formattedSeconds(formatTime(t)), t, 0.001) << t;
    // Minutes and seconds need two digits below 60, milliseconds exactly three, and nothing may
    // follow. -1 can mark refusal because a formatted time is never negative.
    for (const char* text : {"", "1:02:03", "1:02:03.45", "1:02:03.4567", "1:60:00.000", "1:00:60.000", "1::00.000",
                             "a:00:00.000", "0:00:00.00x", "-1:00:00.000", "1:02:03.456 "})
        EXPECT_EQ(formattedSeconds(QString::fromLatin1(text)), -1) << text;
}

} // namespace

// The canvas is drawn once into a layer: a paint at the same window only
// copies it, samples that arrive redraw the part they extend, and that part
// drawn alone matches a drawing of everything.
namespace {

// Seconds of a tone whose loudness swells and falls: a waveform with detail
// at every zoom.
std::vector<short> beatingTone(int seconds)
{
    std::vector<short> tone(size_t(8000) * seconds);
    // At 8000 samples a second the fast sine repeats about every 628 samples and the slow one
    // about every 20944, or 2.6 seconds. The peak of 20000 fits a short.
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = short(20000 * std::sin(double(i) * 0.01) * std::sin(double(i) * 0.0003));
    return tone;
}

int differingPixels(const QImage& a, const QImage& b)
{
    // Walks the size of a, so b must be at least as large.
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            n += a.pixel(x, y) != b.pixel(x, y);
    return n;
}

} // namespace

TEST(PaintedLayer, NewSamplesRedrawOnlyTheirPartAndMatchAFullDrawing)
{
    auto store = std::make_shared<PcmStore>();
    const std::vector<short> tone = beatingTone(4);
    store->append(tone.data(), 8000 * 2);

    // Every graph gets its own plot over the one shared store, so a graph made later sees all
    // samples appended so far and draws them in one go.
    const auto makeGraph = [&](TestGraph& g) {
        g.resize(400, 120);
        g.setWindow(0, 4, -32768, 32768);
        g.setTimeAxis(true);
        g.addPlot(new LinearPlot(QStringLiteral("call"), store));
    };
    TestGraph g;
    makeGraph(g);
    const QImage first = renderGraph(g);
    EXPECT_EQ(g.fullLayerPaints(), 1);
    EXPECT_EQ(renderGraph(g), first);
    EXPECT_EQ(g.fullLayerPaints(), 1) << "the same window only copies the layer";
    EXPECT_EQ(g.partialLayerPaints(), 0);

    // At 80 samples a column, 24123 samples end in the middle of column 301. The append after this
    // has to redraw that half-filled column and not just add new ones.
    store->append(tone.data() + 8000 * 2, 8000 + 123);
    const QImage grown = renderGraph(g);
    EXPECT_EQ(g.fullLayerPaints(), 1);
    EXPECT_EQ(g.partialLayerPaints(), 1);
    EXPECT_NE(grown, first);

    TestGraph fresh;
    makeGraph(fresh);
    EXPECT_EQ(renderGraph(fresh), grown);

    // Samples that come in after the window scrolled land where the
    // scrolled pixels now stand.
    g.setWindow(0.37, 4.37, -32768, 32768);
    // Renders the scroll by itself, 0.37 seconds or 37 whole columns, so that the samples appended
    // next meet a layer that has already moved.
    renderGraph(g);
    store->append(tone.data() + 8000 * 3 + 123, 8000 - 123);
    const QImage later = renderGraph(g);
    EXPECT_EQ(g.fullLayerPaints(), 1);
    TestGraph again;
    makeGraph(again);
    again.setWindow(0.37, 4.37, -32768, 32768);
    const QImage whole = renderGraph(again);
    // Edge pixels of the waveform, drawn from columns on the grid of time 0.
    EXPECT_LE(differingPixels(whole, later), 100) << "of " << whole.width() * whole.height();

    // Another window draws it all again.
    g.setWindow(1, 3, -32768, 32768);
    // Two seconds instead of four change the scale, so the old pixels cannot be moved into place.
    renderGraph(g);
    EXPECT_EQ(g.fullLayerPaints(), 2);
}

// A cursor that moved within the window repaints the strip it crossed and
// no more; the pixels there are those of a whole paint.
TEST(PaintedLayer, ACursorMoveRepaintsTheStripItCrossed)
{
    TestGraph g;
    g.resize(400, 120);
    g.setWindow(0, 10, -20, 20);
    VBarGraphCursor cursor(2.0);
    g.setGraphCursor(&cursor);
    g.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&g));
    // Lets the paints from showing the window finish, so that the next recorded rectangle comes
    // from the cursor update.
    QCoreApplication::processEvents();

    cursor.setPosition(2.5);
    // Takes the old and the new position: at 40 pixels a unit the strip runs from column 80 to
    // column 100.
    g.updateCursorStrip(2.0, 2.5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return g.lastPainted.width() < 400; }));
    // 80 to 100 pixels, a few either side for the line's width.
    EXPECT_LE(g.lastPainted.left(), 80);
    EXPECT_GE(g.lastPainted.right(), 100);
    EXPECT_LE(g.lastPainted.width(), 20 + 10);
    // grab paints the whole widget and overwrites lastPainted, so the rectangle has to be checked
    // before this.
    const QImage strip = g.grab().toImage();
    EXPECT_EQ(QColor(strip.pixel(100, 60)), QColor(Qt::black)) << "the cursor where it went";
    EXPECT_NE(QColor(strip.pixel(80, 60)), QColor(Qt::black)) << "and not where it was";
    // The cursor is declared after g and is destroyed first, so it is detached while both still
    // exist.
    g.setGraphCursor(nullptr);
}

// A window scrolled by whole columns moves the layer and draws only the
// columns that came in; the picture is that of a drawing from scratch.
TEST(PaintedLayer, AScrolledWindowMovesTheLayerAndMatchesAFreshDrawing)
{
    auto store = std::make_shared<PcmStore>();
    const std::vector<short> tone = beatingTone(8);
    store->append(tone.data(), unsigned(tone.size()));
    auto events = std::make_shared<EventList>();
    // 3.3 lies inside each window used below, so the event's drawing has to move along with the
    // waveform.
    events->append(3.3, "Hold");
    const auto makeGraph = [&](TestGraph& g, double from) {
        g.resize(400, 120);
        g.setWindow(from, from + 4, -32768, 40000);
        g.setTimeAxis(true);
        g.setDrawFlags(Graph::DrawAxis | Graph::DrawDomainLabel);
        g.addPlot(new LinearPlot(QStringLiteral("call"), store));
        g.addPlot(new EventPlot(32768, 7000, "status", Qt::red, events));
    };
    TestGraph g;
    makeGraph(g, 1.0);
    renderGraph(g);
    // Scrolls forward, back and then forward by 1.45 of the 4 seconds, each from the layer the
    // step before left, so errors would add up.
    for (double from : {1.37, 1.05, 2.5}) {
        SCOPED_TRACE(from);
        const int full = g.fullLayerPaints();
        g.setWindow(from, from + 4, -32768, 40000);
        const QImage scrolled = renderGraph(g);
        EXPECT_EQ(g.fullLayerPaints(), full);
        TestGraph fresh;
        makeGraph(fresh, from);
        const QImage drawn = renderGraph(fresh);
        EXPECT_LE(differingPixels(drawn, scrolled), 20) << "of " << drawn.width() * drawn.height();
    }
}

// A following window repaints the canvas and the axis under it, and the
// scrollbar's thumb only when it moved by a pixel; what the window shows is
// what a paint of everything gives, background, labels and thumb included.
TEST(PaintedLayer, AFollowingWindowRepaintsTheCanvasAndMatchesAWholePaint)
{
    auto store = std::make_shared<PcmStore>();
    const std::vector<short> tone = beatingTone(60);
    store->append(tone.data(), unsigned(tone.size()));
    auto events = std::make_shared<EventList>();
    events->append(6.2, "Hold");
    events->append(9.0, "Resume");
    TestGraph g;
    g.resize(400, 160);
    g.setMinDomain(0);
    g.setMaxDomain(60);
    g.setWindow(2, 12, -32768, 40000);
    g.setTimeAxis(true);
    g.setDrawFlags(Graph::DrawAxis | Graph::DrawDomainLabel | Graph::DrawScrollBar | Graph::DrawLegend);
    auto* call = new LinearPlot(QStringLiteral("call"), store);
    call->setLaneLabel(QStringLiteral("Leg 1"));
    g.addPlot(call);
    auto* status = new EventPlot(32768, 7000, "status", Qt::red, events);
    status->setLaneLabel(QStringLiteral("Events"));
    g.addPlot(status);
    VBarGraphCursor cursor(7.0);
    g.setGraphCursor(&cursor);
    g.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&g));
    QCoreApplication::processEvents();

    // Reads what is really on screen, including pixels that partial paints left alone. grab would
    // repaint everything and hide anything stale.
    const auto shown = [&] { return g.screen()->grabWindow(g.winId()).toImage().convertToFormat(QImage::Format_RGB32); };
    bool thumbSkipped = false;
    for (int tick = 1; tick <= 30; ++tick) {
        SCOPED_TRACE(tick);
        // Each tick moves the window by 0.05 of the 60 seconds, less than a third of a thumb pixel
        // at this width, so many ticks leave the thumb where it is.
        const double t = 7.0 + tick * 0.05;
        cursor.setPosition(t);
        g.setWindow(t - 5, t + 5, -32768, 40000);
        // Read anew on each tick, since the grab further down counts as a paint too.
        const int before = g.paints;
        g.updateWindowMove();
        ASSERT_TRUE(QTest::qWaitFor([&] { return g.paints > before; }));
        EXPECT_GE(g.lastPainted.top(), g.scrollbarRect().top());
        // A repaint that starts below the strip has left the scrollbar out. One such tick is
        // enough for the check after the loop.
        thumbSkipped = thumbSkipped || g.lastPainted.top() > g.scrollbarRect().bottom();
        // The texts over the waveform may be composed in another order
        // (straight, or through a picture), which rounds their veil's
        // blend by a step; anything left behind differs by far more.
        const QImage now = shown();
        const QImage whole = g.grab().toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(now.size(), whole.size());
        int stale = 0;
        for (int y = 0; y < now.height(); ++y) {
            for (int x = 0; x < now.width(); ++x) {
                const QRgb a = now.pixel(x, y), b = whole.pixel(x, y);
                stale += std::abs(qRed(a) - qRed(b)) > 4 || std::abs(qGreen(a) - qGreen(b)) > 4
                    || std::abs(qBlue(a) - qBlue(b)) > 4;
            }
        }
        ASSERT_EQ(stale, 0);
    }
    EXPECT_TRUE(thumbSkipped) << "a tick that leaves the thumb where it was leaves the scrollbar";
    g.setGraphCursor(nullptr);
}

// A few dozen zoom steps made the window 1e-14 s wide: the paint then
// turned NaN and cursor pixels beyond any int into ints (UBSan). The paint
// widens such a window to a millisecond about its centre, and a cursor far
// outside the canvas repaints at most the canvas.
TEST(PaintedLayer, AWindowZoomedInWithoutEndAndFarCursorsPaintSafely)
{
    auto store = std::make_shared<PcmStore>();
    const std::vector<short> tone = beatingTone(2);
    store->append(tone.data(), unsigned(tone.size()));
    auto events = std::make_shared<EventList>();
    events->append(1.0, "Hold");
    TestGraph g;
    g.resize(400, 120);
    g.setTimeAxis(true);
    g.addPlot(new LinearPlot(QStringLiteral("call"), store));
    g.addPlot(new EventPlot(-32768, 8000, "status", Qt::red, events));
    g.setMinDomain(0);
    g.setMaxDomain(100);
    VBarGraphCursor cursor(0);
    g.setGraphCursor(&cursor);
    const int all = Graph::DrawAxis | Graph::DrawTitle | Graph::DrawDomainLabel | Graph::DrawLegend
        | Graph::DrawScrollBar | Graph::DrawTooltips;
    g.setDrawFlags(all);
    for (double position : {1.0, 1e12, -1e12, 1e300}) {
        cursor.setPosition(position);
        g.setWindow(1, 1 + 1e-14, -32768, 32768);
        renderGraph(g);
        EXPECT_NEAR(g.toDomain() - g.fromDomain(), 1e-3, 1e-9) << position;
        EXPECT_NEAR((g.fromDomain() + g.toDomain()) / 2, 1, 1e-9) << position;
        g.updateCursorStrip(position, 1.0);
        g.updateCursorStrip(1.0, position);
        QString text;
        g.tooltipAt({200, 60}, &text);
    }
    // The wheel's way there: each step takes a tenth off the window.
    g.setControlFlags(Graph::ControlZoom);
    g.setWindow(0, 10, -32768, 32768);
    for (int i = 0; i < 400; ++i) {
        wheel(g, {200, 60}, 120);
        renderGraph(g);
    }
    EXPECT_GE(g.toDomain() - g.fromDomain(), 1e-3 * (1 - 1e-9));
}

// At a device pixel ratio above 1 the waveform is as solid as at 1: cut
// into buckets a widget pixel wide, every other device column had only the
// thin lines that join the buckets, a comb over one half of each leg. The
// picture rendered at 1.5 and 2 and scaled to the widget's size is the one
// painted at ratio 1, within the blur of the scaling, for thin and wide
// lines.
TEST(PaintedLayer, TheWaveformIsSolidAtEveryDevicePixelRatio)
{
    // Two legs as the player shows them, each a tone of a kilohertz and
    // more under a slow swell: every column's bucket spans the swell, as
    // speech does. At 40 s a window the buckets come from the store's
    // summaries.
    auto recording = std::make_shared<Recording>();
    TestGraph g;
    g.resize(400, 120);
    g.setCanvasColor("#ffffff");
    for (int leg = 0; leg < 2; ++leg) {
        recording->addLeg();
        std::vector<short> tone(8000 * 40);
        for (size_t i = 0; i < tone.size(); ++i)
            tone[i] = short(20000 * std::sin(double(i) * (leg ? 0.5 : 0.9)) * std::sin(double(i) * 0.0003));
        recording->leg(leg)->append(tone.data(), unsigned(tone.size()));
        RecordingView::addLeg(g, recording, leg, Qt::black);
    }
    for (Plot* p : g.plots())
        p->setColour(Qt::black);
    const auto render = [&](qreal ratio) {
        QImage image((QSizeF(g.size()) * ratio).toSize(), QImage::Format_RGB32);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::magenta);
        g.render(&image);
        image.setDevicePixelRatio(1);
        return image.scaled(g.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    };
    const auto dark = [](QRgb p) { return qGray(p) < 128; };
    struct Case {
        double window, lineWidth;
    };
    for (const Case& c : {Case {40, 0}, Case {4, 0}, Case {4, 3}}) {
        for (Plot* p : g.plots())
            if (auto* leg = dynamic_cast<LinearPlot*>(p))
                leg->setLineWidth(c.lineWidth);
        g.setWindow(0, c.window, -32768, 32768);
        const QImage base = render(1);
        int waveform = 0;
        int baseAbove = 0;
        for (int y = 0; y < base.height(); ++y) {
            for (int x = 0; x < base.width(); ++x) {
                waveform += dark(base.pixel(x, y));
                baseAbove += dark(base.pixel(x, y)) && y < base.height() / 2;
            }
        }
        ASSERT_GT(waveform, 2000) << c.window;
        for (qreal ratio : {1.5, 2.0}) {
            const QImage scaled = render(ratio);
            int differing = 0;
            int above = 0;
            int below = 0;
            for (int y = 0; y < scaled.height(); ++y) {
                for (int x = 0; x < scaled.width(); ++x) {
                    differing += std::abs(qGray(scaled.pixel(x, y)) - qGray(base.pixel(x, y))) > 100;
                    if (dark(scaled.pixel(x, y)))
                        ++(y < scaled.height() / 2 ? above : below);
                }
            }
            EXPECT_LT(differing, waveform / 10) << ratio << " " << c.window << " " << c.lineWidth;
            // Above and below the zero line alike: the halves share the
            // waveform as at ratio 1.
            EXPECT_NEAR(double(above) / (above + below), double(baseAbove) / waveform, 0.05)
                << ratio << " " << c.window << " " << c.lineWidth;
        }
    }
}
