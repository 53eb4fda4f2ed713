// Mouse, wheel and tooltip handling of the plot widget. Everything works on
// the transforms of the last paint; the modifiers, not the buttons, choose
// the gesture.
#include "Graph.h"

#include "Plot.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QToolTip>
#include <QWheelEvent>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

QPointF Graph::widgetToWorld(QPointF p) const
{
    return m_layout.widgetToWorld(p);
}

double Graph::scrollbarToDomain(QPointF p) const
{
    return m_layout.scrollbarToDomain(p);
}

Plot* Graph::plotAt(QPoint pos, QPointF* where)
{
    return hitPlot(pos, where, false);
}

// Tests each plot in that plot's own coordinates, since every plot has its own scale and offset on
// top of the shared world transform. A 10-pixel square therefore becomes a differently sized area
// for each one. The first hit ends the search, and `where` is written only then.
Plot* Graph::hitPlot(QPoint pos, QPointF* where, bool topFirst)
{
    const QPointF local = m_layout.widgetToCanvas.map(QPointF(pos));
    // A copy, so that reversing it leaves m_plots in its ascending z order, which makes the
    // reversed copy run from the top plot down.
    QList<Plot*> order = m_plots;
    if (topFirst)
        std::reverse(order.begin(), order.end());
    for (Plot* p : std::as_const(order)) {
        // The left factor applies first: a plot's y becomes y * scale + offset in world units, and
        // only then canvas pixels.
        const QTransform toCanvas = QTransform(1, 0, 0, p->scale(), 0, p->offset()) * m_layout.worldToCanvas;
        const QTransform toPlot = toCanvas.inverted();
        const QPointF o = toPlot.map(QPointF(0, 0));
        // Mapping two points and subtracting drops the translation and leaves the size of one
        // pixel. With 40 domain units over 800 pixels dx is 0.05, so the area is 0.5 wide.
        const QPointF d = toPlot.map(QPointF(1, 1)) - o;
        const double dx = d.x();
        // Canvas y grows downwards and world y upwards, so the step comes out negative for a plot
        // with a positive scale; the hit area needs a positive height.
        const double dy = std::fabs(d.y());
        const QPointF m = toPlot.map(local);
        const QRectF area(m.x() - 5 * dx, m.y() - 5 * dy, 10 * dx, 10 * dy);
        QPointF hit;
        if (p->hitTest(area, &hit)) {
            if (where)
                *where = hit;
            return p;
        }
    }
    return nullptr;
}

bool Graph::tooltipAt(QPoint pos, QString* text)
{
    if (!(m_drawFlags & DrawTooltips))
        return false;
    QPointF where(0, 0);
    // What is drawn on top answers first: an event marker over the
    // waveform, rather than the waveform's sample under it.
    Plot* p = hitPlot(pos, &where, true);
    if (!p)
        return false;
    if (text)
        *text = p->tooltip(where.x(), where.y());
    return true;
}

bool Graph::event(QEvent* e)
{
    if (e->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(e);
        QString text;
        if (tooltipAt(help->pos(), &text)) {
            // A tooltip's text comes from the recording (an event's text):
            // shown as rich text, markup in it would be laid out and its
            // images loaded. Escaped, it reads as it was written.
            if (text.isEmpty())
                QToolTip::hideText();
            else
                QToolTip::showText(help->globalPos(), Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal), this);
        }
    }
    return QWidget::event(e);
}

// Tests Ctrl first, then Shift, then the place of the press. A Ctrl or Shift press whose control
// flag is off therefore does nothing, even over the scrollbar. m_lastPos has two meanings: widget
// pixels for panning and scrollbar drags, canvas pixels for plot moves and selections.
// mouseMoveEvent() reads it back accordingly.
void Graph::mousePressEvent(QMouseEvent* e)
{
    const QPoint pos = e->position().toPoint();
    const Qt::KeyboardModifiers mods = e->modifiers();
    if (mods & Qt::ControlModifier) {
        if (m_controlFlags & (ControlPanDomain | ControlPanRange)) {
            m_panning = true;
            m_lastPos = pos;
        }
    } else if (mods & Qt::ShiftModifier) {
        if (m_controlFlags & ControlOffset) {
            m_movingPlot = plotAt(pos);
            m_lastPos = m_layout.widgetToCanvas.map(pos);
        }
    } else if (m_layout.scrollbar.contains(pos)) {
        // Set before the call below, which moves the window only while this flag is on.
        m_scrollDragging = true;
        m_lastPos = pos;
        // The window jumps to the pressed place at once.
        mouseMoveEvent(e);
    } else if (m_layout.canvas.contains(pos)) {
        // With ControlHighlight a press on the canvas starts a selection and leaves no click
        // pending, so clicked() is not emitted for it.
        if (m_controlFlags & ControlHighlight) {
            m_selecting = true;
            // Both ends start at the pressed place; zoomToSelection() ignores such an empty
            // selection.
            m_selectionFrom = m_selectionTo = widgetToWorld(pos).x();
            update();
            m_lastPos = m_layout.widgetToCanvas.map(pos);
        } else {
            m_clickPending = true;
        }
    }
}

void Graph::mouseMoveEvent(QMouseEvent* e)
{
    const QPoint pos = e->position().toPoint();
    if (m_movingPlot) {
        if (e->modifiers() & Qt::ShiftModifier) {
            const QPoint cur = m_layout.widgetToCanvas.map(pos);
            // Only the difference counts, so the translation cancels out. With a range of 40 over
            // 400 pixels, 10 pixels upwards add 1.0 to the offset. The offset applies after the
            // plot's scale, so the world distance needs no division by it.
            const double dy = m_layout.canvasToWorld.map(QPointF(cur)).y() - m_layout.canvasToWorld.map(QPointF(m_lastPos)).y();
            m_movingPlot->setOffset(m_movingPlot->offset() + dy);
            m_lastPos = cur;
            update();
        } else {
            m_movingPlot = nullptr;
        }
    }

    if (m_scrollDragging) {
        // Centres the window on the pointer and keeps its width: a window 10 wide with the pointer
        // at 50 becomes 45 to 55. The bounds are not checked here.
        const double s = scrollbarToDomain(pos);
        const double half = (m_toDomain - m_fromDomain) / 2;
        m_fromDomain = s - half;
        m_toDomain = s + half;
        update();
    } else if (m_panning) {
        // The window moves against the pointer, so the grabbed point stays under it. With 0 to 40
        // over 800 pixels, dragging 100 pixels right gives d.x = 5 and a window of -5 to 35. Both
        // points go through the same transform, so moves that arrive between two paints still add
        // up correctly.
        const QPointF a = widgetToWorld(m_lastPos);
        const QPointF b = widgetToWorld(pos);
        const QPointF d = b - a;
        if (m_controlFlags & ControlPanDomain) {
            m_fromDomain -= d.x();
            m_toDomain -= d.x();
        }
        if (m_controlFlags & ControlPanRange) {
            m_fromRange -= d.y();
            m_toRange -= d.y();
        }
        m_lastPos = pos;
        update();
    } else if (m_selecting) {
        // m_lastPos stays at the press, in canvas pixels, for the whole selection. Sorting the two
        // ends keeps from <= to when the pointer is dragged to the left of it.
        const double c = widgetToWorld(pos).x();
        const double a = m_layout.canvasToWorld.map(QPointF(m_lastPos)).x();
        m_selectionFrom = std::min(a, c);
        m_selectionTo = std::max(a, c);
        update();
    }
}

void Graph::mouseReleaseEvent(QMouseEvent* e)
{
    const QPoint pos = e->position().toPoint();
    // A click counts only when the release is on the canvas too. Likewise a scrollbar drag
    // released outside the strip emits nothing, though the window stays where the drag put it.
    if (m_clickPending && m_layout.canvas.contains(pos)) {
        const QPointF w = widgetToWorld(pos);
        emit clicked(w.x(), w.y());
    } else if (m_scrollDragging && m_layout.scrollbar.contains(pos)) {
        emit scrollReleased(scrollbarToDomain(pos));
    }
    m_clickPending = false;
    m_panning = false;
    m_scrollDragging = false;
    m_selecting = false;
}

void Graph::wheelEvent(QWheelEvent* e)
{
    // A horizontal wheel reports on x only; it counts like a vertical one.
    int delta = e->angleDelta().y();
    if (delta == 0)
        delta = e->angleDelta().x();
    const QPoint pos = e->position().toPoint();

    // Returns even when no plot is under the pointer, so a Shift-wheel meant for scaling never
    // falls through to the zoom.
    if ((e->modifiers() & Qt::ShiftModifier) && (m_controlFlags & ControlScale)) {
        if (Plot* p = plotAt(pos)) {
            // Qt reports 120 for a usual wheel notch, so one notch changes the scale by 1.
            p->setScale(p->scale() + delta / 120.0);
            update();
        }
        return;
    }
    if (m_controlFlags & ControlZoom) {
        // Only the right end moves, by a tenth of the current width: 0 to 40 becomes 0 to 44 or 0
        // to 36. The step follows the width, so one notch out and one back ends at 39.6, not 40.
        const double c = (m_toDomain - m_fromDomain) * 0.1;
        if (delta < 0)
            m_toDomain += c;
        else
            m_toDomain -= c;
        update();
    }
}
