#pragma once

#include "HitMarkPlot.h"

#include <QColor>

#include <memory>
#include <vector>

class EventPlot;
class Graph;
class LinearPlot;
class NotePlot;
class Recording;
class SpanPlot;
struct CallMeasures;

// Puts the views of a recording into a plot widget the way the player shows
// a call: the first leg "call" in the given colour over the whole range; a
// second leg "call2" orange in the upper half, "call" then moved to the
// lower half, each at half scale; the status events "status" as reddish
// purple marker lines with their texts in a band below the waveform, which
// the range grows downwards to make room for. The lanes are labelled
// "Leg 1 - left" and "Leg 2 - right" ("Leg 1" alone); the line widths
// follow the widget's look scale. The widget owns the views; the views share what they draw with the
// recording-> GUI thread only.
namespace RecordingView {

// The view of leg `index` (0 or 1), added to `graph`; null when the
// recording has no such leg. With the first leg comes the shading of what
// it does not hold yet, "missing" (MissingPlot).
LinearPlot* addLeg(Graph& graph, const std::shared_ptr<const Recording>& recording, int index, const QColor& firstLegColour);
// The markers of the recording's events, added to `graph`.
EventPlot* addEvents(Graph& graph, const std::shared_ptr<const Recording>& recording);
// The recording's notes "notes", shaded and flagged across the legs and
// labelled along their bottom (lane "Notes"), added to `graph` under the
// legs.
NotePlot* addNotes(Graph& graph, const std::shared_ptr<const Recording>& recording);
// The call's measured spans "spans" as a lane labelled "Measures" above
// the waveform, whose range ends at `top`: the range grows upwards to make
// room for it. The legs' rows take the legs' colours.
SpanPlot* addSpans(Graph& graph, std::shared_ptr<const CallMeasures> measures, double top);
// Shows or hides the lane added above, the range growing or shrinking back
// to `top` with it; nothing without one.
void showSpans(Graph& graph, bool shown, double top);

// The hits of a search "hits", marked over the legs all at once (see
// HitMarkPlot), `current` the index in `marks` of the one gone to or -1;
// the view is added with the first marks and drawn anew with each change.
// No marks clears them. The marks go with the other views when the
// widget's plots are cleared for the next call.
void showHitMarks(Graph& graph, std::vector<HitMarkPlot::Mark> marks, int current);

// Every view the recording has material for, for a picture of it.
void addAll(Graph& graph, const std::shared_ptr<const Recording>& recording, const QColor& firstLegColour);

} // namespace RecordingView
