/*
 * Pins down the state of the graph widget and what its setters cause, as seen by C++ callers and
 * by callers that go through Qt's meta-object. Tests work on a TestGraph, which counts paints, and
 * fill it with FixedPlot and EventPlot objects. Much of the checking turns on the overview's dirty
 * flag: a new graph starts dirty, drawOverview() clears the flag, and some later changes set it
 * again. A test that expects such a change to mark the overview therefore has to call
 * drawOverview() first.
 */
#include "GraphTestSupport.h"

#include "plot/EventPlot.h"

#include <QFontMetrics>
#include <QMetaEnum>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

// The host scripts the widget through its meta-object, by name and in
// registration order.
TEST(GraphModel, MetaObjectPublishesPropertiesSignalsAndSlotsInOrder)
{
    const QMetaObject& mo = Graph::staticMetaObject;
    EXPECT_STREQ(mo.className(), "Graph");

    const QStringList expectedProperties = {"domainLabel", "rangeLabel", "title", "canvasColor", "fromRange",
        "toRange", "fromDomain", "toDomain", "minDomain", "maxDomain", "gridResolution", "dragEnabled", "drawFlags",
        "controlFlags", "scrollbarHeight", "scrollbarColor"};
    QStringList properties;
    // Starting at propertyOffset() skips the properties inherited from the base classes, so the
    // list holds Graph's own in declaration order.
    for (int i = mo.propertyOffset(); i < mo.propertyCount(); ++i) {
        const QMetaProperty p = mo.property(i);
        properties << QString::fromLatin1(p.name());
        EXPECT_TRUE(p.isReadable() && p.isWritable() && p.isStored() && p.isDesignable() && p.isScriptable())
            << p.name();
    }
    EXPECT_EQ(properties, expectedProperties);

    // Signals come before slots in the method table, so with two signals the first slot sits at
    // methodOffset() + 2, which is checked below. The signatures are in normalized form, where a
    // const QString& parameter reads QString. Overloads are entries of their own, so adding,
    // removing or moving one shifts the indices after it.
    const QStringList expectedMethods = {"clicked(double,double)", "scrollReleased(double)",
        "setDomainLabel(QString)", "setRangeLabel(QString)", "setTitle(QString)", "setFromDomain(double)",
        "setFromRange(double)", "setToDomain(double)", "setToRange(double)", "setFromDomain(int)",
        "setFromRange(int)", "setToDomain(int)", "setToRange(int)", "setDragEnabled(bool)",
        "setSelection(double,double)", "selection(double*,double*)", "setDrawFlags(int)", "setControlFlags(int)",
        "zoomToSelection()", "setGridResolution(int)", "setGridResolution(double)", "setMinDomain(double)",
        "setMaxDomain(double)", "setCanvasColor(QString)", "setScrollbarHeight(int)", "setScrollbarColor(QString)"};
    QStringList methods;
    for (int i = mo.methodOffset(); i < mo.methodCount(); ++i)
        methods << QString::fromLatin1(mo.method(i).methodSignature());
    EXPECT_EQ(methods, expectedMethods);
    EXPECT_EQ(mo.method(mo.methodOffset()).methodType(), QMetaMethod::Signal);
    EXPECT_EQ(mo.method(mo.methodOffset() + 2).methodType(), QMetaMethod::Slot);
    EXPECT_EQ(mo.method(mo.methodOffset() + 2).access(), QMetaMethod::Public);
}

TEST(GraphModel, FlagSetsAreRegisteredWithExactKeysAndValues)
{
    struct Key {
        const char* name;
        int value;
    };
    // DrawLabels is a combination, not a bit of its own: 0x4 for the range label plus 0x40 for the
    // domain label gives 0x44. It still counts as a key, so it has its place in the list.
    const std::vector<Key> draw = {{"DrawAxis", 0x1}, {"DrawTitle", 0x2}, {"DrawRangeLabel", 0x4},
        {"DrawLegend", 0x8}, {"DrawCursor", 0x10}, {"DrawHGrid", 0x20}, {"DrawDomainLabel", 0x40},
        {"DrawLabels", 0x44}, {"DrawScrollBar", 0x80}, {"DrawTooltips", 0x100}};
    const std::vector<Key> control = {{"ControlPanDomain", 0x1}, {"ControlPanRange", 0x2},
        {"ControlHighlight", 0x4}, {"ControlZoom", 0x8}, {"ControlOffset", 0x10}, {"ControlScale", 0x20}};

    const QMetaObject& mo = Graph::staticMetaObject;
    for (const auto& [enumName, keys] : {std::pair {"DrawFlags", draw}, std::pair {"ControlFlags", control}}) {
        const int index = mo.indexOfEnumerator(enumName);
        ASSERT_GE(index, 0) << enumName;
        const QMetaEnum e = mo.enumerator(index);
        EXPECT_TRUE(e.isFlag()) << enumName;
        // This has to stop the test on a mismatch, because the loop below indexes keys by the
        // enumerator's own count.
        ASSERT_EQ(e.keyCount(), int(keys.size())) << enumName;
        for (int i = 0; i < e.keyCount(); ++i) {
            EXPECT_STREQ(e.key(i), keys[i].name);
            EXPECT_EQ(e.value(i), keys[i].value) << keys[i].name;
        }
    }
    EXPECT_TRUE(mo.property(mo.indexOfProperty("drawFlags")).isFlagType());
    EXPECT_TRUE(mo.property(mo.indexOfProperty("controlFlags")).isFlagType());
}

TEST(GraphModel, NewWidgetHasItsDefaults)
{
    TestGraph g;
    EXPECT_EQ(g.domainLabel(), "Domain Label");
    EXPECT_EQ(g.rangeLabel(), "Range Label");
    EXPECT_EQ(g.title(), "Title of the Graph");
    EXPECT_EQ(g.fromDomain(), -20);
    EXPECT_EQ(g.toDomain(), 20);
    EXPECT_EQ(g.fromRange(), -20);
    EXPECT_EQ(g.toRange(), 20);
    EXPECT_EQ(g.minDomain(), -1e9);
    EXPECT_EQ(g.maxDomain(), 1e9);
    EXPECT_EQ(g.gridResolution(), 0);
    EXPECT_EQ(g.selectionFrom(), 0);
    EXPECT_EQ(g.selectionTo(), 0);
    EXPECT_EQ(g.property("canvasColor").toString(), "#ffffff");
    EXPECT_EQ(g.property("scrollbarColor").toString(), "#000000");
    EXPECT_EQ(g.drawFlags(), 0);
    EXPECT_EQ(g.controlFlags(), 0);
    EXPECT_EQ(g.scrollbarHeight(), 15);
    EXPECT_TRUE(g.dragEnabled());
    // A new graph has no overview drawn yet, so it must start out dirty.
    EXPECT_TRUE(g.isOverviewDirty());
    EXPECT_EQ(g.graphCursor(), nullptr);
    EXPECT_EQ(g.movingPlot(), nullptr);
    // The widget has been neither resized nor shown, and both rectangles are empty in that state.
    EXPECT_TRUE(g.canvasRect().isEmpty());
    EXPECT_TRUE(g.scrollbarRect().isEmpty());
    // With mouse tracking on, Qt delivers move events even while no button is held.
    EXPECT_TRUE(g.testAttribute(Qt::WA_MouseTracking));
    EXPECT_TRUE(g.plots().isEmpty());
}

TEST(GraphModel, ColourTextIsLowerCaseHexWithLeadingZeros)
{
    // Names and short forms come back as six digits: "green" is #008000, and "#fff" doubles each
    // digit to #ffffff. The first row would lose digits if components below 0x10 were not padded.
    const std::vector<std::pair<QString, QString>> cases = {
        {"#0a0b0c", "#0a0b0c"},
        {"green", "#008000"},
        {"#ABCDEF", "#abcdef"},
        {"#fff", "#ffffff"},
    };
    for (const auto& [in, out] : cases) {
        TestGraph g;
        g.setProperty("canvasColor", in);
        g.setProperty("scrollbarColor", in);
        EXPECT_EQ(g.canvasColor(), out) << in.toStdString();
        EXPECT_EQ(g.scrollbarColor(), out) << in.toStdString();
    }

    // Unknown names give an invalid colour, whose components read as zero.
    TestGraph g;
    g.setCanvasColor("no such colour");
    // A new canvas is white, so black shows that the unknown name replaced the old colour and was
    // not ignored.
    EXPECT_EQ(g.canvasColor(), "#000000");
}

TEST(GraphModel, PropertiesWriteThroughTheMetaObject)
{
    TestGraph g;
    // 0x91 is 0x80 + 0x10 + 0x1, the scroll bar, cursor and axis bits that the typed read below
    // expects. This write passes a plain int; the next one passes a ControlFlags value, and both
    // forms must be accepted.
    EXPECT_TRUE(g.setProperty("drawFlags", 0x91));
    EXPECT_EQ(int(g.drawFlags()), 0x91);
    EXPECT_TRUE(g.setProperty("controlFlags", QVariant::fromValue(Graph::ControlFlags(Graph::ControlZoom))));
    EXPECT_EQ(int(g.controlFlags()), 0x8);
    EXPECT_EQ(g.property("drawFlags").value<Graph::DrawFlags>(), Graph::DrawAxis | Graph::DrawCursor | Graph::DrawScrollBar);
    EXPECT_TRUE(g.setProperty("fromDomain", 3.5));
    EXPECT_TRUE(g.setProperty("gridResolution", 2.5));
    EXPECT_TRUE(g.setProperty("scrollbarHeight", 20));
    EXPECT_TRUE(g.setProperty("dragEnabled", false));
    EXPECT_EQ(g.fromDomain(), 3.5);
    EXPECT_EQ(g.gridResolution(), 2.5);
    EXPECT_EQ(g.scrollbarHeight(), 20);
    EXPECT_FALSE(g.dragEnabled());
}

// Setters that repaint do so at once; the others leave even no pending
// update behind.
TEST(GraphModel, SettersRepaintOnlyWhereTheyShould)
{
    // set makes the one call under test, stored tells whether its effect can be read back, and
    // repaints says whether a paint must have happened by the time set returns. Some stored checks
    // also require a dirty overview.
    struct Case {
        const char* name;
        std::function<void(TestGraph&)> set;
        std::function<bool(TestGraph&)> stored;
        bool repaints;
    };
    const std::vector<Case> cases = {
        {"setDomainLabel", [](TestGraph& g) { g.setDomainLabel("Time"); },
            [](TestGraph& g) { return g.domainLabel() == "Time"; }, true},
        {"setRangeLabel", [](TestGraph& g) { g.setRangeLabel("Amp"); },
            [](TestGraph& g) { return g.rangeLabel() == "Amp"; }, true},
        {"setTitle", [](TestGraph& g) { g.setTitle("T"); }, [](TestGraph& g) { return g.title() == "T"; }, true},
        {"setDrawFlags", [](TestGraph& g) { g.setDrawFlags(0x80); }, [](TestGraph& g) { return int(g.drawFlags()) == 0x80; },
            true},
        {"setControlFlags", [](TestGraph& g) { g.setControlFlags(0x8); },
            [](TestGraph& g) { return int(g.controlFlags()) == 0x8; }, true},
        {"setGridResolution(int)", [](TestGraph& g) { g.setGridResolution(4); },
            [](TestGraph& g) { return g.gridResolution() == 4.0; }, true},
        {"setGridResolution(double)", [](TestGraph& g) { g.setGridResolution(0.5); },
            [](TestGraph& g) { return g.gridResolution() == 0.5; }, true},
        {"setCanvasColor", [](TestGraph& g) { g.setCanvasColor("#102030"); },
            [](TestGraph& g) { return g.canvasColor() == "#102030" && g.isOverviewDirty(); }, true},
        {"setFromDomain(int)", [](TestGraph& g) { g.setFromDomain(5); },
            [](TestGraph& g) { return g.fromDomain() == 5.0; }, false},
        {"setToDomain(int)", [](TestGraph& g) { g.setToDomain(7); }, [](TestGraph& g) { return g.toDomain() == 7.0; },
            false},
        {"setFromRange(int)", [](TestGraph& g) { g.setFromRange(-3); },
            [](TestGraph& g) { return g.fromRange() == -3.0; }, false},
        {"setToRange(double)", [](TestGraph& g) { g.setToRange(2.5); },
            [](TestGraph& g) { return g.toRange() == 2.5; }, false},
        {"setSelection", [](TestGraph& g) { g.setSelection(1, 2); },
            [](TestGraph& g) {
                double f = 0, t = 0;
                g.selection(&f, &t);
                return f == 1 && t == 2;
            },
            false},
        {"setMinDomain", [](TestGraph& g) { g.setMinDomain(0); },
            [](TestGraph& g) { return g.minDomain() == 0 && g.isOverviewDirty(); }, false},
        {"setMaxDomain", [](TestGraph& g) { g.setMaxDomain(60); },
            [](TestGraph& g) { return g.maxDomain() == 60 && g.isOverviewDirty(); }, false},
        {"setScrollbarHeight", [](TestGraph& g) { g.setScrollbarHeight(9); },
            [](TestGraph& g) { return g.scrollbarHeight() == 9; }, false},
        {"setScrollbarColor", [](TestGraph& g) { g.setScrollbarColor("red"); },
            [](TestGraph& g) { return g.scrollbarColor() == "#ff0000" && g.isOverviewDirty(); }, false},
        {"setDragEnabled", [](TestGraph& g) { g.setDragEnabled(false); },
            [](TestGraph& g) { return !g.dragEnabled(); }, false},
    };
    for (const Case& c : cases) {
        TestGraph g;
        g.resize(120, 80);
        g.show();
        // A window that is not exposed yet does not paint, which would make the repainting setters
        // look idle. Processing events afterwards lets the paints caused by showing the window
        // finish before counting starts.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&g));
        QCoreApplication::processEvents();
        // Clears the dirty flag, so that a stored check finding it set can put it down to the
        // setter.
        g.drawOverview();
        const int before = g.paints;
        c.set(g);
        // No events are processed between the setter and this check, so a paint merely queued with
        // update() would not be counted yet. The setter has to paint synchronously to pass as
        // repainting.
        EXPECT_EQ(g.paints > before, c.repaints) << c.name;
        EXPECT_TRUE(c.stored(g)) << c.name;
        if (!c.repaints) {
            QCoreApplication::processEvents();
            EXPECT_EQ(g.paints, before) << c.name << " left an update pending";
        }
    }
}

TEST(GraphModel, DomainBoundsMarkTheOverviewOnlyWhenTheyChange)
{
    TestGraph g;
    g.drawOverview();
    // These are the default bounds, so writing them again changes nothing and the overview stays
    // valid.
    g.setMinDomain(-1e9);
    g.setMaxDomain(1e9);
    EXPECT_FALSE(g.isOverviewDirty());
    g.setMinDomain(0);
    EXPECT_TRUE(g.isOverviewDirty());
    // Cleared again so that the upper bound is tested by itself; otherwise the flag left by
    // setMinDomain(0) would hide a setMaxDomain that does nothing.
    g.drawOverview();
    g.setMaxDomain(10);
    EXPECT_TRUE(g.isOverviewDirty());
}

TEST(GraphModel, ZoomToSelection)
{
    TestGraph g;
    g.setWindow(0, 10, -1, 1);
    // A selection from 4 to 4 has no width and would make an empty window, so zooming leaves both
    // the window and the selection as they were.
    g.setSelection(4, 4);
    g.zoomToSelection();
    EXPECT_EQ(g.fromDomain(), 0);
    EXPECT_EQ(g.toDomain(), 10);
    EXPECT_EQ(g.selectionFrom(), 4);

    g.setSelection(2, 7);
    // A real selection becomes the domain window, 2 to 7, and is then reset to 0 and 0, so a
    // second zoom would find nothing to do.
    g.zoomToSelection();
    EXPECT_EQ(g.fromDomain(), 2);
    EXPECT_EQ(g.toDomain(), 7);
    EXPECT_EQ(g.selectionFrom(), 0);
    EXPECT_EQ(g.selectionTo(), 0);
}

TEST(GraphModel, AddPlotKeepsPlotsSortedByZAndInsertionOrder)
{
    TestGraph g;
    // The plots are created on the heap because the graph deletes them in clearPlots(). z is set
    // before the plot is handed over, so it is in place when addPlot sorts.
    auto make = [](const char* name, int z) {
        auto* p = new FixedPlot(name, {});
        p->setZ(z);
        return p;
    };
    Plot* a = make("a", 0);
    Plot* b = make("b", 0);
    Plot* low = make("low", -1);
    Plot* d = make("d", 0);
    Plot* high = make("high", 5);
    // Adding in the order a, high, b, low, d means low must move to the front, while b and d must
    // slip in before high yet stay behind a.
    for (Plot* p : {a, high, b, low, d})
        g.addPlot(p);

    EXPECT_EQ(g.plots(), (QList<Plot*> {low, a, b, d, high}));
    for (Plot* p : g.plots())
        EXPECT_EQ(p->graph(), &g);

    // Long enough for an unstable sort to reorder equal keys.
    TestGraph many;
    // One bucket for each z value, filled in insertion order. Joined from the lowest z to the
    // highest, they give the order a stable sort must produce.
    QList<Plot*> want[3];
    for (int i = 0; i < 60; ++i) {
        // 7 leaves remainder 1 when divided by 3, so z runs 0, 1, 2, 0, 1, 2 and so on: 20 plots
        // share each value and equal keys are never added next to each other.
        Plot* p = make("p", (i * 7) % 3);
        want[p->z()].append(p);
        many.addPlot(p);
    }
    EXPECT_EQ(many.plots(), want[0] + want[1] + want[2]);
}

TEST(GraphModel, AddPlotRebuildsLegendAndMarksOverview)
{
    TestGraph g;
    g.drawOverview();
    g.addPlot(new FixedPlot("call", {}));
    g.addPlot(new EventPlot(0, 1, "status events", Qt::red, std::make_shared<EventList>()));
    EXPECT_TRUE(g.isOverviewDirty());

    const QFontMetrics fm(g.font());
    const QSize call = fm.size(Qt::TextSingleLine, "call");
    const QSize status = fm.size(Qt::TextSingleLine, "status events");
    const int fh = fm.height();
    // The width is a square swatch of side fh, the wider of the two names and 10 pixels of
    // spacing. The height is the two text rows, 4 pixels for each row and 8 more. Having two names
    // of different length shows that the widest one counts and that the legend was rebuilt after
    // the second plot.
    EXPECT_EQ(g.legendPixmap().size(),
        QSize(fh + std::max(call.width(), status.width()) + 10, call.height() + status.height() + 4 * 2 + 8));

    const QImage legend = g.legendPixmap().toImage();
    // Second swatch: rows 4 + fh + 4 onwards, columns 4 to fh + 3.
    EXPECT_EQ(QColor(legend.pixel(5, 4 + fh + 4 + 1)), QColor(Qt::red));
    // Column fh + 3 is the last one of the first swatch, and row 5 is just below its top at row 4,
    // so this samples the right edge.
    EXPECT_EQ(QColor(legend.pixel(fh + 3, 5)), QColor(Qt::black));
    // Halfway down, one pixel in from the left and right sides, the border must be light grey;
    // width - 2 mirrors column 1.
    EXPECT_EQ(QColor(legend.pixel(1, legend.height() / 2)), QColor(Qt::lightGray));
    EXPECT_EQ(QColor(legend.pixel(legend.width() - 2, legend.height() / 2)), QColor(Qt::lightGray));
}

TEST(GraphModel, FindPlotMatchesExactNamesAndClearPlotsDeletesThem)
{
    TestGraph g;
    // Each plot is given the address of its flag and must set it when destroyed, which shows the
    // deletion without touching a dead pointer.
    bool callGone = false;
    bool call2Gone = false;
    auto* call = new FixedPlot("call", {}, &callGone);
    auto* call2 = new FixedPlot("call2", {}, &call2Gone);
    g.addPlot(call);
    g.addPlot(call2);

    EXPECT_EQ(g.findPlot("call"), call);
    EXPECT_EQ(g.findPlot("call2"), call2);
    // Matching is case-sensitive and takes the whole name: "cal" is a prefix of both plots, and
    // "call" is itself a prefix of "call2", yet neither may be confused with a longer name.
    EXPECT_EQ(g.findPlot("Call"), nullptr);
    EXPECT_EQ(g.findPlot("cal"), nullptr);

    // The legend has to exist beforehand, or finding it null after clearPlots() would prove
    // nothing.
    ASSERT_FALSE(g.legendPixmap().isNull());
    g.clearPlots();
    EXPECT_TRUE(callGone);
    EXPECT_TRUE(call2Gone);
    EXPECT_TRUE(g.plots().isEmpty());
    EXPECT_EQ(g.findPlot("call"), nullptr);
    EXPECT_TRUE(g.legendPixmap().isNull());
}

} // namespace
