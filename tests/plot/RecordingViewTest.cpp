/*
 * Builds a Graph from a Recording through RecordingView and checks the resulting plots, looked up
 * by the names "call", "call2" and "status". Scales, offsets and range edges are compared with
 * exact numbers, so a change to the layout constants has to be made here as well.
 */
#include "plot/RecordingView.h"

#include "plot/EventPlot.h"
#include "plot/Graph.h"
#include "plot/LinearPlot.h"
#include "plot/PlotPalette.h"
#include "recording/Recording.h"

#include <gtest/gtest.h>

TEST(RecordingView, OneLegFillsTheRangeAndASecondSharesItAboveTheFirst)
{
    for (int legs : {1, 2}) {
        SCOPED_TRACE(legs);
        auto recording = std::make_shared<Recording>();
        Graph g;
        // Legs arrive one at a time, so with two legs the first plot is created while it is alone;
        // the second RecordingView::addLeg has to go back and shrink, shift and relabel it.
        for (int i = 0; i < legs; ++i) {
            recording->addLeg();
            RecordingView::addLeg(g, recording, i, QColor(0x0a, 0x0b, 0x0c));
        }
        auto* call = dynamic_cast<LinearPlot*>(g.findPlot("call"));
        ASSERT_NE(call, nullptr);
        EXPECT_EQ(call->store(), recording->leg(0));
        EXPECT_EQ(call->colour(), QColor(0x0a, 0x0b, 0x0c));
        EXPECT_EQ(call->scale(), legs == 2 ? 0.5 : 1.0);
        EXPECT_EQ(call->offset(), legs == 2 ? -15000.0 : 0.0);
        // Named by lane and side, so that colour is not the only cue.
        EXPECT_EQ(call->laneLabel(), legs == 2 ? "Leg 1 - left" : "Leg 1");
        auto* call2 = dynamic_cast<LinearPlot*>(g.findPlot("call2"));
        if (legs == 1) {
            EXPECT_EQ(call2, nullptr);
            continue;
        }
        ASSERT_NE(call2, nullptr);
        // Blue and orange, not green and red.
        EXPECT_EQ(call2->colour(), PlotPalette::light().secondLeg);
        EXPECT_EQ(call2->laneLabel(), "Leg 2 - right");
        EXPECT_EQ(call2->scale(), 0.5);
        EXPECT_EQ(call2->offset(), 15000.0);
    }
}

TEST(RecordingView, EventsGetABandUnderTheWaveformAndOutliveTheRecordingsOwner)
{
    auto recording = std::make_shared<Recording>();
    recording->setEventStream();
    recording->appendEvent(1.5, QStringLiteral("Hold"));
    Graph g;
    // Set before addEvents, which works from the lower edge it finds: -32768 gives a baseline of
    // -31768 and a new lower edge of -46875.
    g.setFromRange(-32768.0);
    EventPlot* status = RecordingView::addEvents(g, recording);
    EXPECT_EQ(g.findPlot("status"), status);
    EXPECT_EQ(status->baseline(), -32768.0 + 1000.0);
    EXPECT_EQ(status->colour(), PlotPalette::light().events);
    EXPECT_EQ(g.fromRange(), -32768.0 - 13107.0 - 1000.0);

    // The view shares the events: they stay readable after the recording's
    // owner let go of it.
    recording.reset();
    ASSERT_EQ(status->events().size(), 1);
    EXPECT_EQ(status->events().at(0).text, "Hold");
}
