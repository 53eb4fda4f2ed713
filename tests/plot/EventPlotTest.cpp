#include "plot/EventLabelLayout.h"
#include "plot/EventPlot.h"

#include "WorldCanvas.h"

#include <QFont>
#include <QFontMetricsF>

#include <gtest/gtest.h>

TEST(EventPlot, HitTestTakesTheMarkerNearestThePointerWithinTheArea)
{
    struct Case {
        double left, right;
        bool hit;
        QString tooltip;
    } cases[] = {
        {1.5, 2.5, true, QStringLiteral("ringing @ 0:02.000")},
        {11, 13, true, QStringLiteral("answered @ 0:12.500")},
        // Both inside: the one nearer the centre (12.7).
        {12.2, 13.2, true, QStringLiteral("hangup\nbye @ 0:12.700")},
        {3, 11, false, QStringLiteral("Unknown")},
        {25, 26, false, QStringLiteral("Unknown")},
    };
    auto events = std::make_shared<EventList>();
    EventPlot plot(1000, 24, QStringLiteral("status"), Qt::red, events);
    events->append(2, QStringLiteral("ringing"));
    events->append(12.5, QStringLiteral("answered"));
    events->append(12.7, QStringLiteral("hangup"));
    events->append(12.7, QStringLiteral("bye"));
    EXPECT_EQ(plot.tooltip(0, 0), QStringLiteral("Unknown"));
    for (const Case& c : cases) {
        QPointF where;
        EXPECT_EQ(plot.hitTest(QRectF(c.left, 990, c.right - c.left, 20), &where), c.hit) << c.left;
        EXPECT_EQ(plot.tooltip(0, 0), c.tooltip) << c.left;
        if (c.hit) {
            EXPECT_EQ(where.y(), 1000 - 24);
        }
    }
    EXPECT_EQ(plot.hover(), nullptr);
    // An event that came in out of time order is hit all the same.
    events->append(7, QStringLiteral("transfer"));
    QPointF where;
    EXPECT_TRUE(plot.hitTest(QRectF(6.5, 990, 1, 20), &where));
    EXPECT_EQ(plot.tooltip(0, 0), QStringLiteral("transfer @ 0:07.000"));
}

// [0, 20] x [0, 100] on 200 x 100 pixels: an event at t = 10 is column 100;
// the band of 30 below the baseline 50 ends at row 79.
TEST(EventPlot, DrawsALineAcrossTheLanesAndTheBandOnlyStrictlyInsideTheWindow)
{
    struct Case {
        const char* what;
        double from, to;
        bool drawn;
    } cases[] = {
        {"inside", 0, 20, true},
        {"at the left edge", 10, 30, false},
        {"at the right edge", -10, 10, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto events = std::make_shared<EventList>();
        events->append(10, QStringLiteral("answered"));
        EventPlot plot(50, 30, QStringLiteral("status"), Qt::red, events);
        WorldCanvas canvas(200, 100, c.from, c.to, 0, 100);
        {
            // The inner scope destroys the painter before the image is read.
            WorldPainter painter(canvas);
            plot.draw(c.from, c.to, 0, 100, canvas.xStep(), &painter);
        }
        const QRect box = canvas.paintedBox();
        if (!c.drawn) {
            EXPECT_TRUE(box.isNull());
            continue;
        }
        EXPECT_EQ(box.left(), 100);
        EXPECT_EQ(box.width(), 1);
        EXPECT_EQ(box.top(), 0);
        EXPECT_NEAR(box.bottom(), 79, 1);
        // See-through over the waveform: red laid over white.
        const QColor c99(canvas.image.pixel(100, 10));
        // Red and white both have full red, so green tells the blend: opaque red would give 0,
        // untouched white 255.
        EXPECT_EQ(c99.red(), 255);
        EXPECT_GT(c99.green(), 40);
        EXPECT_LT(c99.green(), 200);
    }
}

namespace {

using EventLabelLayout::Frame;
using EventLabelLayout::Label;
using EventLabelLayout::Marker;

// Tests change the frame before calling layout(), which passes it on as it stands at that moment.
// GoogleTest builds a new fixture for each test, so the changes don't carry over.
struct Layout : ::testing::Test {
    QFont font {QStringLiteral("DejaVu Sans"), 10};
    QFontMetricsF fm {font};
    Frame frame;

    void SetUp() override
    {
        frame.rows = 2;
        frame.right = 400;
        frame.gap = 3;
        frame.maxWidth = 150;
    }
    std::vector<Label> layout(const std::vector<Marker>& m) { return EventLabelLayout::layout(m, frame, fm); }
    static bool overlap(const Label& a, const Label& b)
    {
        // The strict comparisons let labels touch: one ending at 50 and another starting at 50
        // don't overlap.
        return a.row == b.row && a.x < b.x + b.width && b.x < a.x + a.width;
    }
};

} // namespace

TEST_F(Layout, LabelsStandBesideTheirMarkersInTheFirstFreeRowAndNeverOverlap)
{
    const std::vector<Marker> markers = {
        {10, {"Ringing"}}, {20, {"Connected"}}, {200, {"Hold"}}, {205, {"Transfer", "Resume"}},
    };
    const std::vector<Label> labels = layout(markers);
    ASSERT_EQ(labels.size(), 4u); // "Transfer"/"Resume" need two rows: only the first fits by 205
    // A label starts one gap right of its marker, 10 + 3 = 13. It still covers row 0 at 20, which
    // sends "Connected" to row 1.
    EXPECT_EQ(labels[0].row, 0);
    EXPECT_DOUBLE_EQ(labels[0].x, 13);
    EXPECT_EQ(labels[0].text, "Ringing");
    EXPECT_EQ(labels[1].row, 1);
    EXPECT_EQ(labels[1].text, "Connected");
    EXPECT_EQ(labels[2].row, 0) << "row 0 is free again by 200";
    for (size_t i = 0; i < labels.size(); ++i)
        for (size_t j = i + 1; j < labels.size(); ++j)
            EXPECT_FALSE(overlap(labels[i], labels[j])) << i << " " << j;
}

TEST_F(Layout, EventsAtOneTimeStackTheirLinesInRowsUnderEachOther)
{
    frame.rows = 3;
    const std::vector<Label> labels = layout({{50, {"Hold", "Music on hold"}}});
    ASSERT_EQ(labels.size(), 2u);
    EXPECT_EQ(labels[0].row, 0);
    EXPECT_EQ(labels[1].row, 1);
    EXPECT_EQ(labels[0].x, labels[1].x);
    EXPECT_EQ(labels[1].text, "Music on hold");
}

// Events may come in out of time order; their labels are laid out and
// drawn in time order all the same, each row's filled from the left.
TEST_F(Layout, LabelsOfEventsOutOfOrderStackInTimeOrder)
{
    const std::vector<Marker> sorted = {{10, {"Ringing"}}, {20, {"Connected"}}, {120, {"Hold", "Music"}}, {300, {"End"}}};
    const std::vector<Label> want = layout(sorted);
    const std::vector<int> shuffle = {3, 2, 0, 1}; // given index -> sorted index
    std::vector<Marker> given(sorted.size());
    for (size_t i = 0; i < shuffle.size(); ++i)
        given[i] = sorted[size_t(shuffle[i])];
    const std::vector<Label> got = layout(given);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(shuffle[size_t(got[i].marker)], want[i].marker) << i;
        EXPECT_EQ(got[i].row, want[i].row) << i;
        EXPECT_EQ(got[i].text, want[i].text) << i;
        EXPECT_DOUBLE_EQ(got[i].x, want[i].x) << i;
    }
    EXPECT_EQ(got[0].text, "Ringing");
    EXPECT_EQ(got[0].row, 0);
    EXPECT_EQ(got[1].text, "Connected");
    EXPECT_EQ(got[1].row, 1);
}

TEST_F(Layout, CrowdedLabelsAreElidedToEndBeforeTheNextMarkerOrDropped)
{
    frame.rows = 1;
    const QString longText = QStringLiteral("Transferred to the second level support queue");
    const std::vector<Label> labels = layout({{10, {longText}}, {90, {"Hold"}}, {94, {"Resume"}}, {395, {"End"}}});
    // The long one is cut before 90; "Hold" has no room before 94 and goes;
    // "End", against the right edge, stands on its marker's left.
    ASSERT_EQ(labels.size(), 3u);
    EXPECT_TRUE(labels[0].text.endsWith(QChar(0x2026))) << labels[0].text.toStdString();
    // The limit is the next marker less the gap, 90 - 3 = 87, with half a pixel of tolerance.
    EXPECT_LE(labels[0].x + labels[0].width, 90 - frame.gap + 0.5);
    EXPECT_EQ(labels[1].text, "Resume");
    EXPECT_DOUBLE_EQ(labels[1].x, 97);
    EXPECT_EQ(labels[2].text, "End");
    // Right of the marker the text would start at 398, with 2 pixels left before the edge at 400,
    // so it ends at 392 instead.
    EXPECT_DOUBLE_EQ(labels[2].x + labels[2].width, 395 - frame.gap);
}

TEST_F(Layout, ALabelIsNeverWiderThanItsLimitNorRunsPastTheEdgeNorIntoALaneLabel)
{
    frame.rows = 1;
    frame.maxWidth = 60;
    frame.firstRowStart = 40;
    const QString longText = QStringLiteral("Transferred to the second level support queue");
    const std::vector<Label> labels = layout({{20, {"Hidden"}}, {100, {longText}}, {360, {longText}}});
    // "Hidden" would start at 23, left of firstRowStart = 40, and is dropped rather than moved.
    ASSERT_EQ(labels.size(), 2u) << "the first would run into the lane label";
    EXPECT_LE(labels[0].width, 60);
    // From 363 there are 37 pixels to the edge, less than the limit of 60, so here the edge does
    // the cutting.
    EXPECT_LE(labels[1].x + labels[1].width, 400);
    EXPECT_GE(labels[1].x, 363) << "right of its marker while there is room";
    EXPECT_TRUE(labels[1].text.endsWith(QChar(0x2026)));
    EXPECT_TRUE(layout({}).empty());
    frame.rows = 0;
    EXPECT_TRUE(layout({{100, {"No room"}}}).empty());
}
