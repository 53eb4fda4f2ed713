#include "CallView.h"

#include "plot/EventPlot.h"
#include "plot/Graph.h"
#include "plot/NotePlot.h"
#include "plot/MissingPlot.h"
#include "plot/RecordingView.h"
#include "plot/VBarGraphCursor.h"
#include "recording/PcmStore.h"

#include <QColor>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace {
constexpr double fullRange = 32768.0;
// Pixels a press may move and still be a click, not a selection.
constexpr double dragPixels = 4.0;

// The keys zoom around the play cursor while it is in view, else around the
// middle of the view.
double zoomAnchor(double from, double to, double cursor)
{
    return cursor >= from && cursor <= to ? cursor : (from + to) * 0.5;
}
} // namespace

CallView::CallView(Graph& graph, HostEvents& events, StoreFlags storeFlags)
    : m_graph(graph)
    , m_events(events)
    , m_storeFlags(std::move(storeFlags))
    , m_cursor(std::make_unique<VBarGraphCursor>(0.0))
{
    m_graph.setGraphCursor(m_cursor.get());
}

CallView::~CallView()
{
    if (m_recording)
        m_recording->setObserver(nullptr);
    m_graph.setGraphCursor(nullptr);
}

void CallView::show(const std::shared_ptr<Recording>& recording)
{
    if (m_recording)
        m_recording->setObserver(nullptr);
    m_recording = recording;
    if (m_recording)
        m_recording->setObserver(&m_views);
}

void CallView::clear()
{
    clearSelection();
    m_graph.clearPlots();
    // What was drawn of the item goes from the screen too, overview
    // included.
    m_graph.setOverviewDirty();
    m_graph.update();
    show(nullptr);
    // Said while leaving the item would run a host's handler in the middle
    // of the switch; the marker simply is no longer there.
    m_hoveredEvent = -1;
    m_cursor->setPosition(0.0);
}

void CallView::Views::legAdded(int index)
{
    QColor colour;
    colour.setNamedColor(m_view.m_wavformColor);
    RecordingView::addLeg(m_view.m_graph, m_view.m_recording, index, colour);
    // The widget's domain is the call's whole length where it is known
    // ahead: what lies past the decoded end has not arrived yet.
    if (auto* missing = dynamic_cast<MissingPlot*>(m_view.m_graph.findPlot(QStringLiteral("missing"))))
        missing->setShadesPastEnd(true);
}

void CallView::Views::eventStreamAdded()
{
    RecordingView::addEvents(m_view.m_graph, m_view.m_recording);
}

void CallView::Views::warningAdded(const QString& text)
{
    m_view.m_events.status(text);
}

void CallView::setWavformColor(const QString& colour)
{
    m_wavformColor = colour;
    if (Plot* call = m_graph.findPlot(Recording::legName(0))) {
        QColor c;
        c.setNamedColor(colour);
        call->setColour(c);
        m_graph.update();
    }
}

void CallView::follow(double t, double len, bool jump)
{
    Graph& g = m_graph;
    const double was = m_cursor->position();
    const double fromBefore = g.fromDomain();
    const double toBefore = g.toDomain();
    const double maxBefore = g.maxDomain();
    g.setMaxDomain(len);
    m_cursor->setPosition(t);

    double w = g.toDomain() - g.fromDomain();
    if (w < m_zoomWidth)
        w = m_zoomWidth;
    const bool held = m_holdView && t >= g.fromDomain() && t <= g.toDomain();
    if (!held && (jump || (!g.isScrollDragging() && (g.maxDomain() > g.toDomain() || t < g.fromDomain() || t > g.toDomain())))) {
        // A view fitted to the call keeps showing all of it.
        const double from = m_fitWhole ? 0.0 : t - w * 0.5;
        if (m_fitWhole)
            w = std::max(len, 0.001);
        g.setFromDomain(from);
        g.setToDomain(std::min(from + w, g.maxDomain()));
    }

    // Nobody sees a hidden or minimised widget: nothing is drawn, and the
    // first tick it is seen again draws it whole, since what it shows is
    // older than every tick in between.
    if (!g.isVisible() || (g.window()->windowState() & Qt::WindowMinimized)) {
        m_unseenTicks = true;
        return;
    }
    if (m_unseenTicks) {
        m_unseenTicks = false;
        g.update();
        return;
    }
    const bool sameWindow = g.fromDomain() == fromBefore && g.toDomain() == toBefore && g.maxDomain() == maxBefore
        && !g.isOverviewDirty();
    // A report of the same position (a sound device that takes its audio
    // in blocks longer than the report's interval says so two or three
    // times over) changes nothing on the screen.
    if (sameWindow && t == was)
        return;
    // A tick that leaves the window, the bounds and the overview as they
    // were only moves the cursor: the strip it crossed is all that changes.
    // A window that moved over the same bounds repaints the canvas, not the
    // scrollbar's overview.
    if (sameWindow)
        g.updateCursorStrip(was, t);
    else if (g.toDomain() - g.fromDomain() == toBefore - fromBefore && g.maxDomain() == maxBefore && !g.isOverviewDirty())
        g.updateWindowMove();
    else
        g.update();
}

void CallView::zoomAround(double width, double anchor)
{
    const double from = m_graph.fromDomain();
    const double shown = m_graph.toDomain() - from;
    m_zoomWidth = width;
    m_fitWhole = false;
    const double share = shown > 0 ? (anchor - from) / shown : 0.5;
    const double newFrom = anchor - share * width;
    m_graph.setFromDomain(newFrom);
    m_graph.setToDomain(newFrom + width);
    m_graph.repaint();
}

void CallView::zoomIn()
{
    zoomAround(m_zoomWidth * 0.5, zoomAnchor(m_graph.fromDomain(), m_graph.toDomain(), m_cursor->position()));
}

void CallView::zoomOut()
{
    double width = m_zoomWidth * 2;
    if (width > m_graph.maxDomain())
        width = m_graph.maxDomain();
    zoomAround(width, zoomAnchor(m_graph.fromDomain(), m_graph.toDomain(), m_cursor->position()));
}

void CallView::fitWholeCall(double length)
{
    const double len = std::max(length, 0.001);
    m_zoomWidth = len;
    m_fitWhole = true;
    m_graph.setFromDomain(0.0);
    m_graph.setToDomain(len);
    m_graph.repaint();
}

bool CallView::wheel(int delta, double anchor)
{
    if (delta == 0)
        return true;
    const double shown = m_graph.toDomain() - m_graph.fromDomain();
    // A fifth per notch of 120, finer wheels in proportion.
    double width = shown * std::pow(0.8, delta / 120.0);
    width = std::clamp(width, 0.001, std::max(m_graph.maxDomain(), 0.001));
    if (std::isfinite(anchor))
        zoomAround(width, anchor);
    return true;
}

void CallView::resetVerticalWindow()
{
    m_graph.setFromRange(-fullRange);
    // Without the lane of the measures above the waveform.
    m_graph.setToRange(fullRange);
    m_graph.setMaxDomain(m_zoomWidth);
}

void CallView::resetWindow()
{
    m_graph.setFromDomain(0.0);
    m_graph.setToDomain(m_zoomWidth);
    m_graph.repaint();
    m_cursor->setPosition(0.0);
}

void CallView::showPlaying()
{
    m_storeFlags(int(m_graph.drawFlags() | Graph::DrawCursor), int(m_graph.controlFlags() & ~Graph::ControlPanDomain));
    m_graph.repaint();
}

void CallView::showResumed()
{
    m_storeFlags(int(m_graph.drawFlags()), int(m_graph.controlFlags() & ~Graph::ControlPanDomain));
}

void CallView::setLength(double length)
{
    m_graph.setMaxDomain(length);
}

void CallView::showComplete(double length)
{
    m_graph.setMaxDomain(length);
    // The end of the data decoded the last of every stream: draw it all.
    m_graph.setOverviewDirty();
    m_graph.update();
}

void CallView::showHeld()
{
    m_storeFlags(int(m_graph.drawFlags()), int(m_graph.controlFlags() | Graph::ControlPanDomain));
    m_graph.repaint();
}

void CallView::showStopped()
{
    m_storeFlags(int(m_graph.drawFlags() & ~Graph::DrawCursor), int(m_graph.controlFlags()));
}

void CallView::pointerLeft()
{
    if (m_hoveredEvent >= 0) {
        m_hoveredEvent = -1;
        m_events.mouseOut();
    }
}

void CallView::hoverAt(QPoint pos)
{
    auto* markers = dynamic_cast<EventPlot*>(m_graph.findPlot(QStringLiteral("status")));
    qsizetype now = -1;
    if (markers && m_graph.canvasRect().contains(pos)) {
        const QTransform toPlot = (QTransform(1, 0, 0, markers->scale(), 0, markers->offset()) * m_graph.worldToWidget()).inverted();
        const QPointF p = toPlot.map(QPointF(pos));
        const double dx = std::fabs(toPlot.map(QPointF(1, 0)).x() - toPlot.map(QPointF(0, 0)).x());
        if (markers->hitTest(QRectF(p.x() - 4 * dx, p.y(), 8 * dx, 1), nullptr))
            now = markers->hoverIndex();
    }
    if (now == m_hoveredEvent)
        return;
    if (m_hoveredEvent >= 0) {
        m_hoveredEvent = -1;
        m_events.mouseOut();
    }
    if (now >= 0 && m_recording && now < m_recording->events().size()) {
        m_hoveredEvent = now;
        m_events.mouseOver(m_recording->events().at(now).text);
    }
}

void CallView::pressed(QPointF pos, bool canSelect)
{
    m_pressPos = canSelect ? pos : QPointF(-1, -1);
}

CallView::Release CallView::released(QPointF pos, QPointF* clickedAt)
{
    if (m_pressPos.x() < 0)
        return Release::None;
    const QPointF pressed = m_pressPos;
    m_pressPos = QPointF(-1, -1);
    if ((pos - pressed).manhattanLength() < dragPixels) {
        *clickedAt = pressed;
        return Release::Click;
    }
    return Release::Drag;
}

std::optional<std::pair<double, double>> CallView::selectionRange(double length) const
{
    double f = 0, t = 0;
    m_graph.selection(&f, &t);
    if (!std::isfinite(f) || !std::isfinite(t))
        return std::nullopt;
    if (f > t)
        std::swap(f, t);
    f = std::max(f, 0.0);
    t = std::min(t, length);
    // Shorter than a tenth of a second is a slip of the mouse.
    if (t - f < 0.1)
        return std::nullopt;
    return std::pair {f, t};
}

void CallView::setLooping(bool on, double length)
{
    m_looping = on && selectionRange(length).has_value();
}

std::optional<CallView::Span> CallView::loopSpan(double length) const
{
    if (!m_looping)
        return std::nullopt;
    const auto range = selectionRange(length);
    if (!range)
        return std::nullopt;
    return Span {uint64_t(range->first * PcmStore::SampleRate), uint64_t(range->second * PcmStore::SampleRate)};
}

void CallView::clearSelection()
{
    m_graph.setSelection(0, 0);
    m_looping = false;
    m_graph.update();
}

void CallView::select(double from, double to)
{
    m_graph.setSelection(from, from == to ? from : to);
    if (from == to)
        m_looping = false;
    m_graph.update();
}

void CallView::showNotes()
{
    if (!m_recording)
        return;
    if (!m_graph.findPlot(QStringLiteral("notes")))
        RecordingView::addNotes(m_graph, m_recording);
    // The scrollbar's overview shows them too.
    m_graph.setOverviewDirty();
    m_graph.update();
}

int CallView::noteAt(QPoint pos) const
{
    auto* notes = dynamic_cast<NotePlot*>(m_graph.findPlot(QStringLiteral("notes")));
    if (!notes || !m_graph.canvasRect().contains(pos))
        return 0;
    const QTransform toWorld = m_graph.worldToWidget().inverted();
    const double t = toWorld.map(QPointF(pos)).x();
    // Four pixels either side of a point's line.
    const double dx = std::fabs(toWorld.map(QPointF(4, 0)).x() - toWorld.map(QPointF(0, 0)).x());
    return notes->noteAt(t, dx).value_or(0);
}
