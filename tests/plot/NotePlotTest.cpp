/*
 * Checks how notes are painted over a call and which note the pointer picks. The painting tests
 * add notes to a Picture's recording, render, and read pixels back by time and amplitude; lean()
 * then turns a pixel into a strength of tint against the bare canvas. The picking test needs no
 * graph and asks a NotePlot directly. Tests name notes by id, which the list hands out from 1 in
 * the order of adding.
 */
#include "plot/NotePlot.h"

#include "plot/Graph.h"
#include "plot/PlotPalette.h"
#include "plot/RecordingView.h"
#include "recording/NoteColours.h"
#include "recording/PcmStore.h"
#include "recording/Recording.h"

#include <QImage>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Takes seconds and stores whole milliseconds; the cast drops any fraction. Equal ends make a
// point instead of a span.
Note note(double from, double to, const char* text, const char* tag = "")
{
    Note n;
    n.fromMs = qint64(from * 1000);
    n.toMs = qint64(to * 1000);
    n.text = QString::fromUtf8(text);
    n.tag = QString::fromUtf8(tag);
    return n;
}

// Twenty seconds of silence, the whole call in view on 400 x 200 pixels.
struct Picture {
    std::shared_ptr<Recording> recording = std::make_shared<Recording>();
    Graph graph;
    QImage image {QSize(400, 200), QImage::Format_RGB32};
    // Looked up by render(); null before that, and also after it if the graph has no plot named
    // "notes".
    NotePlot* notes = nullptr;

    Picture()
    {
        // Silence keeps the waveform on the zero line, so pixels at amplitude 16000 or -16000 show
        // just the canvas and the notes.
        const std::vector<short> silence(20 * PcmStore::SampleRate, 0);
        recording->addLeg()->append(silence.data(), unsigned(silence.size()));
        graph.resize(image.size());
        graph.setFromRange(-32768.0);
        graph.setToRange(32768.0);
        graph.setMinDomain(0);
        graph.setMaxDomain(20);
        graph.setFromDomain(0);
        graph.setToDomain(20);
        graph.setDrawFlags(Graph::DrawAxis | Graph::DrawLegend);
    }
    // Adds the views and paints. Later paints call graph.render directly, which shows whether the
    // existing views pick up a change.
    void render()
    {
        RecordingView::addAll(graph, recording, PlotPalette::light().firstLeg);
        notes = dynamic_cast<NotePlot*>(graph.findPlot("notes"));
        graph.render(&image);
    }
    QColor at(double t, double amplitude) const
    {
        // Maps with the graph's present window but reads the last painted image, so after a window
        // change render before calling this.
        const QPointF p = graph.worldToWidget().map(QPointF(t, amplitude));
        return image.pixelColor(p.toPoint());
    }
};

// How far `c` leans from the canvas colour towards `towards`, 0 to 1.
double lean(const QColor& canvas, const QColor& c, const QColor& towards)
{
    const double d[3] = {towards.redF() - canvas.redF(), towards.greenF() - canvas.greenF(), towards.blueF() - canvas.blueF()};
    const double e[3] = {c.redF() - canvas.redF(), c.greenF() - canvas.greenF(), c.blueF() - canvas.blueF()};
    // Projects the colour's shift from the canvas onto the full shift to `towards`. On white
    // towards black, a grey of 0.75 gives (3 * 0.25) / 3 = 0.25, the opacity of the blend.
    // `towards` must differ from the canvas, or this divisor is 0.
    const double dd = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    return (d[0] * e[0] + d[1] * e[1] + d[2] * e[2]) / dd;
}

} // namespace

TEST(NotePlot, SpansAreShadedPointsAreLinesAndNotesPastTheEndStandAtIt)
{
    Picture p;
    p.recording->notes().add(note(2, 6, "card number read out", "compliance"));
    p.recording->notes().add(note(10, 10, "identity not confirmed"));
    p.recording->notes().add(note(40, 45, "past the end"));
    p.render();
    ASSERT_NE(p.notes, nullptr);

    // No note covers 15 s, so this pixel serves as the bare canvas.
    const QColor canvas = p.at(15, 16000);
    const QColor compliance(NoteColours::forTag("compliance"));
    const QColor untagged(NoteColours::forTag(""));
    // Faint over the span, across the legs; nothing outside it.
    const double inSpan = lean(canvas, p.at(4, 16000), compliance);
    // The lower bound shows the shading is visible, the upper one that it stays faint.
    EXPECT_GT(inSpan, 0.08);
    EXPECT_LT(inSpan, 0.4);
    EXPECT_GT(lean(canvas, p.at(4, -16000), compliance), 0.08);
    EXPECT_EQ(p.at(7, 16000), canvas);
    EXPECT_EQ(p.at(1.5, 16000), canvas);
    // The point's line is strong.
    EXPECT_GT(lean(canvas, p.at(10, 16000), untagged), 0.5);
    // The note past the end is a line at the end of the call.
    const QPointF end = p.graph.worldToWidget().map(QPointF(20, 16000));
    // The line at the very end may land on the mapped column or the one left of it, so the leans
    // of both are added.
    const QColor atEnd = p.image.pixelColor(QPoint(int(end.x()) - 1, int(end.y())));
    EXPECT_GT(lean(canvas, atEnd, untagged) + lean(canvas, p.image.pixelColor(end.toPoint()), untagged), 0.5);
    // The note lies at 40 to 45 s in a call of 20 s, so both ends are pulled back to 20.
    EXPECT_EQ(p.notes->drawnSpan(*p.recording->notes().find(3)), std::pair(20.0, 20.0));
}

TEST(NotePlot, AChangeIsDrawnAtTheNextPaint)
{
    Picture p;
    p.render();
    EXPECT_EQ(p.notes, nullptr); // no notes, no view
    const QColor before = p.at(4, 16000);

    p.recording->notes().add(note(3, 5, "later"));
    RecordingView::addNotes(p.graph, p.recording);
    p.graph.render(&p.image);
    EXPECT_NE(p.at(4, 16000), before);
    // Nothing tells the graph of the removal; the next paint has to notice it.
    p.recording->notes().remove(1);
    p.graph.render(&p.image);
    EXPECT_EQ(p.at(4, 16000), before);
}

TEST(NotePlot, HitTestPrefersAPointThenTheShortestSpan)
{
    auto list = std::make_shared<NoteList>();
    list->add(note(0, 10, "long"));
    list->add(note(4, 6, "short", "coaching"));
    list->add(note(5.05, 5.05, "point"));
    NotePlot plot("notes", list, -1, 1);
    const struct {
        double t, tolerance;
        int id;
    } cases[] = {
        {5.0, 0.1, 3}, {5.0, 0.01, 2}, {4.5, 0.1, 2}, {8, 0.1, 1}, {11, 0.1, 0}, {-1, 0.1, 0},
    };
    // At 5.0 the point at 5.05 is within 0.1 but not within 0.01; then both spans match and the
    // one of 2 s beats the one of 10 s. Ids start at 1, so 0 can stand for no note.
    for (const auto& c : cases)
        EXPECT_EQ(plot.noteAt(c.t, c.tolerance).value_or(0), c.id) << c.t << " " << c.tolerance;

    // The square's centre and half width act as time and tolerance: 4.9 to 5.1 is 5.0 with 0.1. A
    // null `where` must be accepted.
    EXPECT_TRUE(plot.hitTest(QRectF(4.9, 0, 0.2, 1), nullptr));
    EXPECT_EQ(plot.hoverId(), 3);
    EXPECT_TRUE(plot.hitTest(QRectF(4.49, 0, 0.02, 1), nullptr));
    // The text comes from the note the last hitTest found, not from the coordinates passed here.
    EXPECT_EQ(plot.tooltip(0, 0).toStdString(), "short @ 0:04.000-0:06.000 [coaching]");
    EXPECT_FALSE(plot.hitTest(QRectF(20, 0, 1, 1), nullptr));
    // Down on the waveform, a span is no mark to hit.
    EXPECT_FALSE(plot.hitTest(QRectF(4.49, -0.5, 0.02, 0.1), nullptr));
    EXPECT_EQ(plot.hoverId(), 0);
}

// Fault guarded: far in, a span's ends an hour away lie beyond any int in
// pixels; turned into ints they wrapped, and the shading vanished or ran
// off the row.
TEST(NotePlot, ASpanAroundAWindowFarInStillShadesIt)
{
    Picture p;
    p.graph.setMaxDomain(7200);
    p.recording->notes().add(note(0, 7000, "the whole call"));
    p.render();
    p.graph.setFromDomain(3000);
    // One microsecond across at most 400 pixels puts the note's start, 3000 s to the left, about
    // 1.2e12 pixels away, while an int ends near 2.1e9.
    p.graph.setToDomain(3000.000001);
    p.graph.render(&p.image);
    // The note fills the whole window, leaving no bare pixel to sample, so the canvas colour is
    // asked from the graph.
    const QColor canvas = p.graph.canvasColor();
    EXPECT_GT(lean(canvas, p.at(3000.0000005, 16000), QColor(NoteColours::forTag(""))), 0.08);
}
