#include "RecordingView.h"

#include "EventPlot.h"
#include "Graph.h"
#include "HitMarkPlot.h"
#include "LinearPlot.h"
#include "MissingPlot.h"
#include "NotePlot.h"
#include "PlotPalette.h"
#include "SpanPlot.h"

#include "recording/Recording.h"

#include <memory>

namespace {
// Where the two legs of a call sit when they share the range.
constexpr double legScale = 0.5;
constexpr double legOffset = 15000.0;
constexpr double eventBand = 13107.0;
constexpr double eventGap = 1000.0;
constexpr double spanBand = 13107.0;
constexpr double spanGap = 1000.0;
const QString spansName = QStringLiteral("spans");
const QString hitsName = QStringLiteral("hits");
// The legs fill the range the widget starts with.
constexpr double legRange = 32768.0;

// Thin lines in a picture of ordinary size, wider ones in a big one.
double lineWidth(const Graph& graph)
{
    return graph.lookScale() > 1.5 ? graph.lookScale() : 0.0;
}
} // namespace

namespace RecordingView {

LinearPlot* addLeg(Graph& graph, const std::shared_ptr<const Recording>& recording, int index, const QColor& firstLegColour)
{
    std::shared_ptr<PcmStore> leg = recording->leg(index);
    if (!leg)
        return nullptr;
    auto* plot = new LinearPlot(Recording::legName(index), std::move(leg));
    if (index == 0) {
        plot->setColour(firstLegColour);
    } else {
        plot->setColour(PlotPalette::light().secondLeg);
        plot->setScale(legScale);
        plot->setOffset(legOffset);
        plot->setLaneLabel(QStringLiteral("Leg 2 - right"));
        if (Plot* call = graph.findPlot(Recording::legName(0))) {
            call->setScale(legScale);
            call->setOffset(-legOffset);
            call->setLaneLabel(QStringLiteral("Leg 1 - left"));
        }
    }
    if (index == 0)
        plot->setLaneLabel(graph.findPlot(Recording::legName(1)) ? QStringLiteral("Leg 1 - left") : QStringLiteral("Leg 1"));
    plot->setLineWidth(lineWidth(graph));
    graph.addPlot(plot);
    if (index == 0) {
        // Under the legs: where the call has not arrived yet.
        auto* missing = new MissingPlot(QStringLiteral("missing"), recording->leg(0), -legRange, legRange);
        missing->setZ(-2);
        graph.addPlot(missing);
    }
    return plot;
}

EventPlot* addEvents(Graph& graph, const std::shared_ptr<const Recording>& recording)
{
    const double b = graph.fromRange();
    // Shares the recording: the list lives inside it.
    std::shared_ptr<const EventList> events(recording, &recording->events());
    auto* plot = new EventPlot(b + eventGap, eventBand, QStringLiteral("status"), PlotPalette::light().events,
                               std::move(events));
    plot->setLaneLabel(QStringLiteral("Events"));
    // Over the legs: the lines cross the waveform, and the tooltip of a
    // marker wins over that of the sample under it.
    plot->setZ(1);
    plot->setLineWidth(lineWidth(graph));
    graph.addPlot(plot);
    graph.setFromRange(b - eventBand - eventGap);
    return plot;
}

SpanPlot* addSpans(Graph& graph, std::shared_ptr<const CallMeasures> measures, double top)
{
    auto* plot = new SpanPlot(top + spanGap, spanBand, spansName, std::move(measures));
    const Plot* first = graph.findPlot(Recording::legName(0));
    const Plot* second = graph.findPlot(Recording::legName(1));
    plot->setLegColours(first ? first->colour() : PlotPalette::light().firstLeg,
                        second ? second->colour() : PlotPalette::light().secondLeg);
    plot->setColour(PlotPalette::light().events);
    plot->setLaneLabel(QStringLiteral("Measures"));
    graph.addPlot(plot);
    graph.setToRange(top + spanGap + spanBand);
    return plot;
}

void showSpans(Graph& graph, bool shown, double top)
{
    Plot* plot = graph.findPlot(spansName);
    if (!plot)
        return;
    plot->setVisible(shown);
    graph.setToRange(shown ? top + spanGap + spanBand : top);
    graph.setOverviewDirty();
    graph.update();
}

NotePlot* addNotes(Graph& graph, const std::shared_ptr<const Recording>& recording)
{
    std::shared_ptr<const NoteList> notes(recording, &recording->notes());
    auto* plot = new NotePlot(QStringLiteral("notes"), std::move(notes), -legRange, legRange);
    plot->setLaneLabel(QStringLiteral("Notes"));
    plot->setZ(-1);
    plot->setLineWidth(lineWidth(graph));
    graph.addPlot(plot);
    return plot;
}

void showHitMarks(Graph& graph, std::vector<HitMarkPlot::Mark> marks, int current)
{
    auto* plot = dynamic_cast<HitMarkPlot*>(graph.findPlot(hitsName));
    if (!plot) {
        if (marks.empty())
            return;
        plot = new HitMarkPlot(hitsName, -legRange, legRange, 1);
        // Under the waveform, as the notes are, so that the speech over a
        // hit stays crisp; after them, so a hit inside a note still shows.
        plot->setZ(-1);
        // Named as a lane, as every view here is, so that the widget's
        // legend of unnamed plots stays away; the marks need no label.
        plot->setLaneLabel(QStringLiteral("Search hits"));
        graph.addPlot(plot);
    }
    plot->setLegs(graph.findPlot(Recording::legName(1)) ? 2 : 1);
    plot->setMarks(std::move(marks), current);
    plot->setVisible(!plot->marks().empty());
    graph.setOverviewDirty();
    graph.update();
}

void addAll(Graph& graph, const std::shared_ptr<const Recording>& recording, const QColor& firstLegColour)
{
    for (int i = 0; i < recording->legCount(); ++i)
        addLeg(graph, recording, i, firstLegColour);
    if (recording->hasEventStream())
        addEvents(graph, recording);
    if (!recording->notes().isEmpty())
        addNotes(graph, recording);
}

} // namespace RecordingView
