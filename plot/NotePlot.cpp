#include "NotePlot.h"
#include "RowBlend.h"

#include "EventLabelLayout.h"
#include "Graph.h"
#include "LaneLabel.h"
#include "TextCache.h"
#include "TimeText.h"

#include "recording/NoteColours.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// A label wider than this many average characters is elided.
constexpr double LabelChars = 28;
// Light enough that a dozen overlapping spans still let the speech show.
constexpr int ShadeAlpha = 40;
constexpr int LineAlpha = 190;

} // namespace

NotePlot::NotePlot(const QString& name, std::shared_ptr<const NoteList> notes, double bottom, double top)
    : Plot(name)
    , m_notes(std::move(notes))
    , m_bottom(bottom)
    , m_top(top)
{
    m_colour = QColor(NoteColours::forTag(QString()));
}

NotePlot::~NotePlot() = default;

double NotePlot::end() const
{
    const double e = m_graph ? m_graph->maxDomain() : 0.0;
    return e > 0 ? e : std::numeric_limits<double>::infinity();
}

std::pair<double, double> NotePlot::drawnSpan(const Note& note) const
{
    const double e = end();
    return {std::min(note.from(), e), std::min(note.to(), e)};
}

const QColor& NotePlot::colourOf(const Note& note)
{
    const QString name = NoteColours::of(note.tag, note.colour);
    auto it = m_colours.find(name);
    if (it == m_colours.end()) {
        if (m_colours.size() > 256)
            m_colours.clear();
        it = m_colours.insert(name, QColor::fromString(name));
    }
    return *it;
}

quint64 NotePlot::revision(double* extent) const
{
    // Notes come and go anywhere in the call: any change draws them all
    // anew (an extent that never grows says so). Notes past the end move
    // with it.
    if (extent)
        *extent = 0.0;
    quint64 r = m_notes->revision();
    if (!m_notes->isEmpty() && m_notes->notes().last().to() > end())
        r = r * 1000003u + quint64(end() * 1000.0);
    return r;
}

void NotePlot::draw(double fromX, double toX, double, double, double xStep, QPainter* painter)
{
    const QList<Note>& notes = m_notes->notes();
    if (notes.isEmpty())
        return;
    // The shading is the same down every column: it is put together in
    // one row of pixels and stretched over the legs in one go. Each fill
    // of the raster engine has a cost of its own (it hands large ones to
    // its threads), which a thousand notes would pay a thousand times.
    const QTransform world = painter->worldTransform();
    const double xa = world.map(QPointF(fromX, 0)).x();
    const double xb = world.map(QPointF(toX, 0)).x();
    const double yTop = world.map(QPointF(0, m_top)).y();
    const double yBottom = world.map(QPointF(0, m_bottom)).y();
    if (!std::isfinite(xa) || !std::isfinite(xb) || !std::isfinite(yTop) || !std::isfinite(yBottom))
        return;
    // The strip painted lies on the canvas, or near it.
    const double lo = std::min(xa, xb);
    const double hi = std::max(xa, xb);
    if (hi - lo > double(1 << 16) || std::fabs(lo) > double(1 << 24))
        return;
    const int first = int(std::floor(lo));
    const int width = int(std::ceil(hi)) - first + 1;
    if (width <= 0)
        return;
    QImage row(width, 1, QImage::Format_ARGB32_Premultiplied);
    row.fill(Qt::transparent);
    auto* pixels = reinterpret_cast<QRgb*>(row.scanLine(0));
    const int lineWidth = std::max(1, int(std::lround(m_lineWidth)));
    // The row's column of world time `t`, held near the row before it
    // becomes an int: far in, a time an hour away is beyond any int.
    const auto column = [&](double t, bool up) {
        const double x = world.map(QPointF(t, 0)).x() - first;
        return int(std::clamp(up ? std::ceil(x) : std::floor(x), -1.0, double(width) + 1));
    };
    // A note past the end stands a pixel inside it, where the widget
    // shows it.
    const double last = end() - xStep;
    bool any = false;
    for (const Note& n : notes) {
        auto [from, to] = drawnSpan(n);
        if (n.from() >= last)
            from = to = last;
        if (from > toX)
            break;
        if (to < fromX)
            continue;
        const int left = column(from, false);
        if (n.isPoint() || to - from < xStep) {
            blendRow(pixels, std::clamp(left, 0, width), std::clamp(left + lineWidth, 0, width), colourOf(n), LineAlpha);
        } else {
            const int right = column(to, true);
            blendRow(pixels, std::clamp(left, 0, width), std::clamp(std::max(right, left + 1), 0, width), colourOf(n),
                  ShadeAlpha);
        }
        any = true;
    }
    if (!any)
        return;
    painter->save();
    painter->resetTransform();
    painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    const double top = std::min(yTop, yBottom);
    painter->drawImage(QRectF(first, top, width, std::max(1.0, std::fabs(yBottom - yTop))), row);
    painter->restore();
}

void NotePlot::drawOverlay(QPainter& painter, const PlotOverlay& overlay)
{
    const QList<Note>& notes = m_notes->notes();
    const QFontMetricsF fm(overlay.font);
    const double legsTop = std::max(overlay.toDevice.map(QPointF(0, m_top)).y(), overlay.canvas.top());
    const double legsBottom = std::min(overlay.toDevice.map(QPointF(0, m_bottom)).y(), overlay.canvas.bottom());
    const double left = overlay.canvas.left();
    const double right = overlay.canvas.right();
    const double pad = 2 * overlay.lookScale;
    const double height = legsBottom - legsTop;
    // Two rows of labels on a picture of any size, one on a small one,
    // none on a strip: the waveform comes first.
    const int rows = height >= 8 * fm.height() ? 2 : height >= 3 * fm.height() ? 1 : 0;
    const double bandTop = legsBottom - pad - rows * fm.height();

    struct Shown {
        double x0, x1;
        const Note* note;
    };
    std::vector<Shown> shown;
    const double endX = overlay.toDevice.map(QPointF(end(), 0)).x();
    for (const Note& n : notes) {
        const auto [from, to] = drawnSpan(n);
        double x0 = overlay.toDevice.map(QPointF(from, 0)).x();
        double x1 = overlay.toDevice.map(QPointF(to, 0)).x();
        if (x0 >= endX - 1)
            x0 = x1 = endX - 1;
        if (x0 >= right)
            break;
        if (x1 <= left)
            continue;
        shown.push_back({std::max(x0, left), std::min(x1, right), &n});
    }

    EventLabelLayout::Frame frame;
    frame.rows = rows;
    frame.left = left;
    frame.right = right;
    frame.gap = 3 * overlay.lookScale;
    frame.maxWidth = (overlay.texts ? overlay.texts->averageCharWidth() : fm.averageCharWidth()) * LabelChars;
    // Named only where there are notes: a call without any looks as it did.
    if (rows > 0 && !notes.isEmpty() && overlay.laneLabels && !m_laneLabel.isEmpty())
        frame.firstRowStart = LaneLabel::draw(painter, overlay, m_laneLabel, m_colour, bandTop - 3 * overlay.lookScale);
    if (shown.empty())
        return;

    painter.save();
    // The marks along the top: a bar over each span, gathered into one row
    // of pixels (the last note's colour on top), and a flag on each point
    // with room for it, as the thousand fills apart would cost a paint.
    const double tick = 4 * overlay.lookScale;
    const int barLeft = int(std::floor(left));
    const int barWidth = std::max(1, int(std::ceil(right)) - barLeft);
    QImage bars(barWidth, 1, QImage::Format_ARGB32_Premultiplied);
    bars.fill(Qt::transparent);
    auto* barPixels = reinterpret_cast<QRgb*>(bars.scanLine(0));
    std::vector<std::pair<double, const QColor*>> flags;
    double flagsFree = -1e300;
    for (const Shown& s : shown) {
        if (s.note->isPoint() || s.x1 - s.x0 < 1) {
            if (s.x0 >= flagsFree) {
                flags.emplace_back(s.x0, &colourOf(*s.note));
                flagsFree = s.x0 + tick * 1.5;
            }
            continue;
        }
        const QRgb c = colourOf(*s.note).rgba();
        const int from = std::clamp(int(std::floor(s.x0)) - barLeft, 0, barWidth);
        const int to = std::clamp(int(std::ceil(s.x1)) - barLeft, 0, barWidth);
        std::fill(barPixels + from, barPixels + to, c);
    }
    const QRectF barBox(barLeft, legsTop, barWidth, tick * 0.75);
    if (overlay.repaints(barBox.adjusted(-1, -1, 1, 1)))
        painter.drawImage(barBox, bars);
    painter.setPen(Qt::NoPen);
    for (const auto& [x, colour] : flags) {
        const QPointF flag[3] = {{x, legsTop}, {x + tick * 1.5, legsTop + tick * 0.75}, {x, legsTop + tick * 1.5}};
        if (overlay.repaints(QRectF(x - 1, legsTop - 1, tick * 1.5 + 2, tick * 1.5 + 2))) {
            painter.setBrush(*colour);
            painter.drawPolygon(flag, 3);
        }
    }

    if (rows > 0 && overlay.repaints(QRectF(QPointF(left, bandTop - 1), QPointF(right, legsBottom + 1)))) {
        std::vector<EventLabelLayout::Marker> markers;
        markers.reserve(shown.size());
        std::vector<const Note*> marked;
        // A note whose label could only start within a few characters of
        // the ones before it in every row gets none: a thousand notes on
        // a window lay out only the labels that can show.
        const double least = (overlay.texts ? overlay.texts->averageCharWidth() : fm.averageCharWidth()) * 3;
        std::vector<double> rowStarts(size_t(rows), -1e300);
        for (const Shown& s : shown) {
            if (s.note->text.isEmpty())
                continue;
            const auto free = std::find_if(rowStarts.begin(), rowStarts.end(), [&](double x) { return s.x0 >= x + least; });
            if (free == rowStarts.end())
                continue;
            *free = s.x0;
            // One line of each note: its first.
            markers.push_back({s.x0, {s.note->text.section(u'\n', 0, 0)}});
            marked.push_back(s.note);
        }
        const std::vector<EventLabelLayout::Label> labels = EventLabelLayout::layout(markers, frame, fm, overlay.texts);
        QColor veil = overlay.canvasColour;
        veil.setAlpha(220);
        painter.setFont(overlay.font);
        for (const EventLabelLayout::Label& l : labels) {
            const QRectF box(l.x - 1, bandTop + l.row * fm.height(), l.width + 2, fm.height());
            if (!overlay.repaints(box.adjusted(-1, -1, 1, 1)))
                continue;
            painter.fillRect(box, veil);
            // The note's colour under its text ties the label to its mark.
            painter.fillRect(QRectF(box.left(), box.bottom() - overlay.lookScale, box.width(), overlay.lookScale),
                             colourOf(*marked[size_t(l.marker)]));
            painter.setPen(overlay.text);
            if (overlay.texts)
                overlay.texts->draw(painter, QPointF(box.left() + 1, box.top() + fm.ascent()), l.text);
            else
                painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, l.text);
        }
    }
    painter.restore();
}

std::optional<int> NotePlot::noteAt(double seconds, double tolerance) const
{
    int point = 0;
    double nearest = 0;
    int span = 0;
    double shortest = 0;
    for (const Note& n : m_notes->notes()) {
        const auto [from, to] = drawnSpan(n);
        if (from > seconds + tolerance)
            break;
        if (n.isPoint()) {
            const double d = std::fabs(from - seconds);
            if (d <= tolerance && (point == 0 || d < nearest)) {
                point = n.id;
                nearest = d;
            }
        } else if (from <= seconds && seconds <= to && (span == 0 || to - from < shortest)) {
            span = n.id;
            shortest = to - from;
        }
    }
    if (point != 0)
        return point;
    if (span != 0)
        return span;
    return std::nullopt;
}

bool NotePlot::hitTest(const QRectF& area, QPointF* where)
{
    m_hover = 0;
    // Only at the marks along the top of the legs: anywhere else the
    // pointer is on the waveform, which a span covers (and which a drag
    // with Shift moves).
    const double y = area.center().y();
    if (y < m_top - 2 * area.height() || y > m_top + area.height())
        return false;
    m_hover = noteAt(area.center().x(), area.width() / 2).value_or(0);
    if (m_hover == 0)
        return false;
    if (where)
        *where = QPointF(drawnSpan(*m_notes->find(m_hover)).first, m_top);
    return true;
}

QString NotePlot::tooltip(double, double)
{
    const Note* n = m_notes->find(m_hover);
    if (!n)
        return QStringLiteral("Unknown");
    QString text = n->text + QStringLiteral(" @ ") + TimeText::eventTime(n->from());
    if (!n->isPoint())
        text += u'-' + TimeText::eventTime(n->to());
    if (!n->tag.isEmpty())
        text += QStringLiteral(" [") + n->tag + u']';
    return text;
}
