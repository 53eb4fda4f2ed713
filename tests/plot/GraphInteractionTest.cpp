#include "GraphTestSupport.h"

#include "plot/EventPlot.h"
#include "plot/LinearPlot.h"
#include "plot/RecordingView.h"
#include "recording/Recording.h"
#include "recording/PcmStore.h"

#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

namespace {

// 200 x 120 pixels over [0, 10] x [-20, 20] with the canvas filling the
// widget: pixel (px, py) is world (px / 20, -20 + (119 - py) / 3).
struct Gestures : ::testing::Test {
    TestGraph g;

    void SetUp() override
    {
        g.resize(200, 120);
        g.setWindow(0, 10, -20, 20);
        g.setMinDomain(0);
        g.setMaxDomain(100);
        paintWith(0);
    }

    // Mouse handling works on the transforms of the last paint.
    void paintWith(int drawFlags)
    {
        // The flags have to be set before rendering, because the paint decides where the canvas
        // and the scroll strip lie.
        g.setDrawFlags(drawFlags);
        renderGraph(g);
    }

    // Row 119 is the bottom edge and three rows make one unit: row 59 gives -20 + 60 / 3 = 0.
    static double worldY(int py) { return -20 + (119 - py) / 3.0; }

    // The text a tooltip shows, its markup read as the label reads it.
    static QString shownText(const QString& tip)
    {
        QTextDocument doc;
        doc.setHtml(tip);
        return doc.toPlainText();
    }

    bool idle() const { return g.isGestureIdle(); }
};

TEST_F(Gestures, CtrlDragPansTheEnabledDirections)
{
    struct Case {
        int flags;
        bool domain, range;
    };
    for (const Case& c : {Case {Graph::ControlPanDomain, true, false}, Case {Graph::ControlPanRange, false, true},
             Case {Graph::ControlPanDomain | Graph::ControlPanRange, true, true}}) {
        g.setWindow(0, 10, -20, 20);
        g.setControlFlags(c.flags);
        press(g, {100, 60}, Qt::ControlModifier);
        // 20 pixels right and 6 up: the content follows the pointer.
        move(g, {110, 57}, Qt::ControlModifier);
        move(g, {120, 54}, Qt::ControlModifier);
        // 20 pixels at 20 per unit make 1, and as the content moves right the window goes down to
        // -1. That is below the minDomain of 0: a pan isn't held at the domain bounds.
        EXPECT_DOUBLE_EQ(g.fromDomain(), c.domain ? -1 : 0) << c.flags;
        EXPECT_DOUBLE_EQ(g.toDomain(), c.domain ? 9 : 10) << c.flags;
        // 6 pixels at 3 per unit make 2; content moving up lowers the window to -22.
        EXPECT_NEAR(g.fromRange(), c.range ? -22 : -20, 1e-9) << c.flags;
        EXPECT_NEAR(g.toRange(), c.range ? 18 : 20, 1e-9) << c.flags;
        release(g, {120, 54});
        EXPECT_TRUE(idle());
        move(g, {150, 54});
        EXPECT_DOUBLE_EQ(g.fromDomain(), c.domain ? -1 : 0) << "a pan ends with the release";
    }
}

TEST_F(Gestures, PanStopsADirectionWhoseFlagIsClearedMidway)
{
    g.setControlFlags(Graph::ControlPanDomain | Graph::ControlPanRange);
    press(g, {100, 60}, Qt::ControlModifier);
    move(g, {120, 60}, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(g.fromDomain(), -1);
    g.storeFlags(int(g.drawFlags()), Graph::ControlPanRange);
    move(g, {140, 57}, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(g.fromDomain(), -1);
    EXPECT_NEAR(g.fromRange(), -21, 1e-9);
}

TEST_F(Gestures, CtrlPressWithoutPanFlagsDoesNothing)
{
    QSignalSpy clicks(&g, &Graph::clicked);
    g.setControlFlags(Graph::ControlHighlight | Graph::ControlZoom);
    press(g, {100, 60}, Qt::ControlModifier);
    move(g, {150, 60}, Qt::ControlModifier);
    release(g, {150, 60}, Qt::ControlModifier);
    EXPECT_EQ(clicks.count(), 0);
    EXPECT_EQ(g.fromDomain(), 0);
    EXPECT_EQ(g.selectionFrom(), g.selectionTo());
}

TEST_F(Gestures, DraggingSelectsADomainIntervalInEitherDirection)
{
    g.setControlFlags(Graph::ControlHighlight);
    // With labels the canvas starts right of the widget's left edge.
    for (int flags : {0, int(Graph::DrawLabels)}) {
        paintWith(flags);
        const QRect canvas = g.canvasRect();
        auto domainAt = [&](int dx) { return dx * 10.0 / canvas.width(); };
        for (auto [from, to] : {std::pair {60, 100}, std::pair {100, 40}}) {
            press(g, {canvas.left() + from, 60});
            EXPECT_NEAR(g.selectionFrom(), domainAt(from), 1e-9);
            EXPECT_NEAR(g.selectionTo(), domainAt(from), 1e-9);
            move(g, {canvas.left() + to, 30});
            release(g, {canvas.left() + to, 30});
            EXPECT_NEAR(g.selectionFrom(), domainAt(std::min(from, to)), 1e-9) << flags;
            EXPECT_NEAR(g.selectionTo(), domainAt(std::max(from, to)), 1e-9) << flags;
            EXPECT_TRUE(idle());
        }
    }
    // The highlight stays after the release, until the next selection.
    const double to = g.selectionTo();
    move(g, {180, 60});
    EXPECT_EQ(g.selectionTo(), to);
}

TEST_F(Gestures, ClickWithHighlightAndNoDragSelectsNothingVisible)
{
    QSignalSpy clicks(&g, &Graph::clicked);
    g.setControlFlags(Graph::ControlHighlight);
    g.setCanvasColor("#3050a0");
    press(g, {60, 60});
    release(g, {60, 60});
    EXPECT_DOUBLE_EQ(g.selectionFrom(), 3);
    EXPECT_DOUBLE_EQ(g.selectionTo(), 3);
    EXPECT_EQ(clicks.count(), 0);
    const QImage image = renderGraph(g);
    for (int x : {59, 60, 61})
        EXPECT_EQ(QColor(image.pixel(x, 60)), QColor("#3050a0"));
}

TEST_F(Gestures, ClickEmitsWorldPointOnlyWhenReleasedInTheCanvas)
{
    QSignalSpy clicks(&g, &Graph::clicked);
    // No control flag is set, so a plain press may become a click: column 40 is 2 and row 29 is
    // -20 + 90 / 3 = 10.
    press(g, {40, 29});
    release(g, {40, 29});
    ASSERT_EQ(clicks.count(), 1);
    EXPECT_DOUBLE_EQ(clicks[0][0].toDouble(), 2);
    EXPECT_NEAR(clicks[0][1].toDouble(), 10, 1e-9);

    press(g, {40, 29});
    release(g, {250, 29});
    EXPECT_EQ(clicks.count(), 1) << "released outside the canvas";
    // The click is dropped, but its pending state has to be cleared all the same.
    EXPECT_TRUE(idle());

    // With labels the margin is outside the canvas.
    paintWith(Graph::DrawLabels);
    press(g, {2, 2});
    release(g, {g.canvasRect().center()});
    EXPECT_EQ(clicks.count(), 1) << "pressed outside the canvas";
}

TEST_F(Gestures, ScrollbarPressCentresTheWindowAndReleaseReportsThePlace)
{
    QSignalSpy released(&g, &Graph::scrollReleased);
    paintWith(Graph::DrawScrollBar);
    ASSERT_EQ(g.scrollbarRect(), QRect(0, 0, 200, 15));

    // The strip maps [0, 100] onto 200 pixels.
    press(g, {100, 7});
    EXPECT_TRUE(g.isScrollDragging());
    // Column 100 of 200 stands for 50 in [0, 100]; the window keeps its width of 10 and is centred
    // there, 45 to 55.
    EXPECT_DOUBLE_EQ(g.fromDomain(), 45);
    EXPECT_DOUBLE_EQ(g.toDomain(), 55);
    move(g, {120, 60}); // the drag goes on outside the strip
    EXPECT_DOUBLE_EQ(g.fromDomain(), 55);
    EXPECT_DOUBLE_EQ(g.toDomain(), 65);
    release(g, {140, 3});
    ASSERT_EQ(released.count(), 1);
    // The signal carries the place under the pointer, 140 / 2 = 70, not an edge of the window.
    EXPECT_DOUBLE_EQ(released[0][0].toDouble(), 70);
    EXPECT_FALSE(g.isScrollDragging());

    press(g, {100, 7});
    // Row 60 is below the strip's 15 rows: there is no signal, yet the drag ends.
    release(g, {100, 60});
    EXPECT_EQ(released.count(), 1) << "released outside the strip";
    EXPECT_FALSE(g.isScrollDragging());
}

TEST_F(Gestures, StripOfAnEarlierPaintNoLongerTakesPresses)
{
    QSignalSpy clicks(&g, &Graph::clicked);
    paintWith(Graph::DrawScrollBar);
    paintWith(0);
    // The second paint drew no scroll bar, so this spot belongs to the canvas again and the press
    // becomes a click.
    press(g, {100, 7});
    EXPECT_FALSE(g.isScrollDragging());
    release(g, {100, 7});
    EXPECT_EQ(clicks.count(), 1);
}

// The plot move starts with a Shift-press on a plot and ends with the first
// move without Shift, not with the release.
TEST_F(Gestures, ShiftDragMovesThePlotUntilAMoveWithoutShift)
{
    auto events = std::make_shared<EventList>();
    auto* status = new EventPlot(0, 1, "status", Qt::red, events);
    events->append(2.5, "Ringing"); // its marker at column 50
    g.addPlot(status);
    g.setControlFlags(Graph::ControlOffset);

    press(g, {50, 60}, Qt::ShiftModifier);
    EXPECT_EQ(g.movingPlot(), status);
    move(g, {50, 30}, Qt::ShiftModifier); // 30 pixels up: +10 range units
    EXPECT_NEAR(status->offset(), 10, 1e-9);
    release(g, {50, 30}, Qt::ShiftModifier);
    move(g, {50, 15}, Qt::ShiftModifier);
    EXPECT_NEAR(status->offset(), 15, 1e-9);
    move(g, {50, 60});
    EXPECT_EQ(g.movingPlot(), nullptr);
    move(g, {50, 0}, Qt::ShiftModifier);
    EXPECT_NEAR(status->offset(), 15, 1e-9);

    // Away from every plot nothing is taken.
    press(g, {150, 60}, Qt::ShiftModifier);
    EXPECT_EQ(g.movingPlot(), nullptr);
    move(g, {150, 0}, Qt::ShiftModifier);
    EXPECT_NEAR(status->offset(), 15, 1e-9);

    // Without the flag a Shift-press is ignored.
    g.setControlFlags(0);
    press(g, {50, 60}, Qt::ShiftModifier);
    EXPECT_EQ(g.movingPlot(), nullptr);
}

TEST_F(Gestures, ClearingPlotsEndsAPlotMove)
{
    auto events = std::make_shared<EventList>();
    auto* status = new EventPlot(0, 1, "status", Qt::red, events);
    events->append(5.0, "Ringing");
    g.addPlot(status);
    g.setControlFlags(Graph::ControlOffset);
    press(g, {50, 60}, Qt::ShiftModifier);
    g.clearPlots();
    move(g, {50, 30}, Qt::ShiftModifier);
    EXPECT_EQ(g.movingPlot(), nullptr);
}

TEST_F(Gestures, WheelZoomsByATenthKeepingTheLeftEdge)
{
    struct Case {
        int flags, delta;
        double to;
    };
    // The size of the delta doesn't matter, and zero counts as forward: 15, 120 and 0 all shrink
    // the width of 10 to 9, while -120 widens it to 11.
    const std::vector<Case> cases = {
        {Graph::ControlZoom, 120, 9},
        {Graph::ControlZoom, -120, 11},
        {Graph::ControlZoom, 0, 9},
        {Graph::ControlZoom, 15, 9},
        {0, 120, 10},
        // Shift without the scale flag still zooms.
        {Graph::ControlZoom | Graph::ControlOffset, 120, 9},
    };
    for (const Case& c : cases) {
        g.setWindow(0, 10, -20, 20);
        g.setControlFlags(c.flags);
        // ControlOffset in the table doubles as the sign to hold Shift.
        wheel(g, {100, 60}, c.delta, (c.flags & Graph::ControlOffset) ? Qt::ShiftModifier : Qt::NoModifier);
        EXPECT_DOUBLE_EQ(g.fromDomain(), 0);
        EXPECT_DOUBLE_EQ(g.toDomain(), c.to) << c.flags << " " << c.delta;
    }
}

TEST_F(Gestures, ShiftWheelScalesThePlotUnderThePointerOnly)
{
    auto* plot = new FixedPlot("plot", {{2, 0}});
    g.addPlot(plot);
    g.setControlFlags(Graph::ControlScale | Graph::ControlZoom);

    wheel(g, {40, 59}, 120, Qt::ShiftModifier);
    EXPECT_DOUBLE_EQ(plot->scale(), 2);
    // A delta of 120 is one unit of scale, so 2 - 240 / 120 = 0; the scale isn't stopped before
    // zero.
    wheel(g, {40, 59}, -240, Qt::ShiftModifier);
    EXPECT_DOUBLE_EQ(plot->scale(), 0);
    EXPECT_DOUBLE_EQ(g.toDomain(), 10);

    // Over empty canvas: no scale and no zoom either.
    wheel(g, {150, 20}, 120, Qt::ShiftModifier);
    EXPECT_DOUBLE_EQ(plot->scale(), 0);
    EXPECT_DOUBLE_EQ(g.toDomain(), 10);
}

TEST_F(Gestures, PlotAtFindsTheFirstPlotAcceptingThePixelSquare)
{
    auto* low = new FixedPlot("low", {{2, 0}});
    auto* high = new FixedPlot("high", {{2, 0}, {8, 10}});
    high->setZ(1);
    // Placed at world (8, 10 * 0.5 + 5) = (8, 10): pixel (160, 29).
    high->setScale(0.5);
    high->setOffset(5);
    g.addPlot(high);
    g.addPlot(low);

    QPointF where;
    // The other plot also has a point (2, 0), but it is placed at 0 * 0.5 + 5 = 5, which is 15
    // rows higher and out of reach.
    EXPECT_EQ(g.plotAt({40, 59}, &where), low);
    EXPECT_EQ(where, QPointF(2, 0));
    // The square is 10 pixels wide and high, in plot units, centred on the
    // pointer.
    EXPECT_NEAR(low->lastArea.width(), 0.5, 1e-9);
    EXPECT_NEAR(low->lastArea.height(), 10 / 3.0, 1e-9);
    EXPECT_NEAR(low->lastArea.center().x(), 2, 1e-9);
    EXPECT_NEAR(low->lastArea.center().y(), worldY(59), 1e-9);
    // Four pixels away is inside the 10-pixel square, six is not.
    EXPECT_EQ(g.plotAt({164, 25}, &where), high);
    EXPECT_EQ(where, QPointF(8, 10));
    EXPECT_EQ(g.plotAt({166, 29}), nullptr);
    EXPECT_EQ(g.plotAt({100, 100}), nullptr);
}

TEST_F(Gestures, TooltipShowsTheEventUnderThePointer)
{
    auto events = std::make_shared<EventList>();
    auto* status = new EventPlot(0, 1, "status", Qt::red, events);
    events->append(2.5, "Ringing");
    events->append(6, "Answered");
    g.addPlot(status);

    QString text;
    EXPECT_FALSE(g.tooltipAt({50, 60}, &text)) << "tooltips are off";
    paintWith(Graph::DrawTooltips);
    // Markers at columns 50 and 120; the probe reaches five pixels.
    ASSERT_TRUE(g.tooltipAt({47, 60}, &text));
    EXPECT_EQ(text, "Ringing @ 0:02.500");
    ASSERT_TRUE(g.tooltipAt({122, 60}, &text));
    EXPECT_EQ(text, "Answered @ 0:06.000");
    EXPECT_FALSE(g.tooltipAt({80, 60}, &text)) << "between the markers";
    EXPECT_FALSE(g.tooltipAt({190, 60}, &text));

    g.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&g));
    QHelpEvent help(QEvent::ToolTip, QPoint(50, 60), g.mapToGlobal(QPoint(50, 60)));
    QCoreApplication::sendEvent(&g, &help);
    EXPECT_EQ(shownText(QToolTip::text()), "Ringing @ 0:02.500");
    QToolTip::hideText();
}

TEST_F(Gestures, TooltipOverTheWaveformNamesThePointUnderThePointer)
{
    // Half a second of a rising ramp over the window [0, 1].
    std::vector<short> ramp(4000);
    for (int i = 0; i < 4000; ++i)
        ramp[i] = short(i);
    auto leg = std::make_shared<PcmStore>();
    leg->append(ramp.data(), unsigned(ramp.size()));
    auto* call = new LinearPlot("call", leg);
    g.addPlot(call);
    g.setWindow(0, 1, -5000, 5000);
    paintWith(Graph::DrawTooltips);

    QString text;
    ASSERT_TRUE(g.tooltipAt({50, 60}, &text));
    EXPECT_TRUE(text.startsWith("call: 0:00:00.25")) << text.toStdString();
    EXPECT_FALSE(g.tooltipAt({150, 60}, &text)) << "right of the data";
}

// An event's text is the recording's, not markup: the tooltip shows it as
// written, and an image it names is never loaded (a device file would
// block the player).
TEST_F(Gestures, TooltipShowsMarkupInAnEventAsText)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString red = dir.filePath("red.png");
    QImage image(40, 40, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(red));
    const QString markup = QStringLiteral("<img src=\"%1\"><b>Hold</b> & <i>more</i>").arg(red);

    auto events = std::make_shared<EventList>();
    events->append(2.5, markup);
    g.addPlot(new EventPlot(0, 1, "status", Qt::red, events));
    paintWith(Graph::DrawTooltips);
    g.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&g));
    QHelpEvent help(QEvent::ToolTip, QPoint(50, 60), g.mapToGlobal(QPoint(50, 60)));
    QCoreApplication::sendEvent(&g, &help);
    const QString literal = markup + " @ 0:02.500";
    EXPECT_EQ(shownText(QToolTip::text()), literal);

    QLabel* tip = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->inherits("QLabel") && w->isVisible())
            tip = static_cast<QLabel*>(w);
    }
    ASSERT_NE(tip, nullptr);
    tip->adjustSize();
    const QImage shown = tip->grab().toImage();
    int redPixels = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            redPixels += QColor(shown.pixel(x, y)) == QColor(Qt::red);
    EXPECT_EQ(redPixels, 0) << "the image was loaded";
    QToolTip::hideText();
}

// Each leg answers in its own lane, named as the lane label names it, with
// the time and the level: the second leg's lane lies above the first's.
TEST_F(Gestures, TooltipOverAWaveformNamesTheLaneTheTimeAndTheLevel)
{
    auto recording = std::make_shared<Recording>();
    for (int leg = 0; leg < 2; ++leg) {
        recording->addLeg();
        // Leg 1 at a tenth of full scale, leg 2 at half.
        std::vector<short> level(8000 * 10, short(leg == 0 ? -3277 : -16384));
        recording->leg(leg)->append(level.data(), unsigned(level.size()));
        RecordingView::addLeg(g, recording, leg, Qt::blue);
    }
    g.setWindow(0, 10, -32768, 32768);
    paintWith(Graph::DrawTooltips);
    struct Case {
        QPoint at;
        const char* lane;
        const char* level;
    };
    // Column 20 is 1 s, the bucket's point a little right of it; the upper
    // half of the widget is the second leg's.
    for (const Case& c : {Case {{20, 30}, "Leg 2 - right: 0:00:01.0", ", -6.0 dBFS"},
                          Case {{20, 90}, "Leg 1 - left: 0:00:01.0", ", -20.0 dBFS"}}) {
        QString text;
        ASSERT_TRUE(g.tooltipAt(c.at, &text)) << c.lane;
        EXPECT_TRUE(text.startsWith(c.lane) && text.endsWith(c.level)) << text.toStdString();
        EXPECT_EQ(text.size(), QString(c.lane).size() + 2 + QString(c.level).size()) << text.toStdString();
    }
}

} // namespace

// Over a waveform, a marker's tooltip is the event's, not the sample's.
TEST_F(Gestures, TooltipOverAMarkerOnTheWaveformNamesTheEvent)
{
    auto store = std::make_shared<PcmStore>();
    // Ten seconds of zeros cover the whole window, so the waveform has a sample at both probed
    // columns.
    std::vector<short> loud(8000 * 10, 0);
    store->append(loud.data(), unsigned(loud.size()));
    g.addPlot(new LinearPlot("call", store));
    auto events = std::make_shared<EventList>();
    auto* status = new EventPlot(0, 1, "status", Qt::red, events);
    status->setZ(1);
    events->append(2.5, "Hold");
    g.addPlot(status);
    paintWith(Graph::DrawTooltips);
    QString text;
    // Both plots have something at column 50 (2.5), and the event plot at z 1 wins. At column 150
    // (7.5) no marker is near and the waveform answers.
    ASSERT_TRUE(g.tooltipAt({50, 60}, &text));
    EXPECT_EQ(text, "Hold @ 0:02.500");
    ASSERT_TRUE(g.tooltipAt({150, 60}, &text));
    EXPECT_TRUE(text.startsWith("call: ")) << text.toStdString();
}
