#include "HitMarkPlot.h"
#include "RowBlend.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// Light enough that the speech under a hit still shows; the current hit's
// shade is stronger and its edges solid.
constexpr int ShadeAlpha = 170;
constexpr int CurrentAlpha = 120;
constexpr int MinWidth = 2;

} // namespace

HitMarkPlot::HitMarkPlot(const QString& name, double bottom, double top, int legs)
    : Plot(name)
    , m_bottom(bottom)
    , m_top(top)
    , m_legs(legs)
{
    // A highlighter's yellow for the hits, vermilion for the one gone to:
    // the two of the legs' colour set the waveform does not use.
    m_colour = QColor(0xf0, 0xe4, 0x42);
    m_currentColour = QColor(0xd5, 0x5e, 0x00);
}

HitMarkPlot::~HitMarkPlot() = default;

quint64 HitMarkPlot::revision(double* extent) const
{
    // Marks change anywhere in the call: every change draws them anew.
    if (extent)
        *extent = 0.0;
    return m_revision;
}

void HitMarkPlot::setMarks(std::vector<Mark> marks, int current)
{
    const Mark chosen = current >= 0 && size_t(current) < marks.size() ? marks[size_t(current)] : Mark {};
    std::stable_sort(marks.begin(), marks.end(), [](const Mark& a, const Mark& b) { return a.from < b.from; });
    int at = -1;
    if (current >= 0 && size_t(current) < marks.size())
        at = int(std::find(marks.begin(), marks.end(), chosen) - marks.begin());
    if (marks == m_marks && at == m_current)
        return;
    m_marks = std::move(marks);
    m_current = at;
    m_longest = 0;
    for (const Mark& m : m_marks)
        m_longest = std::max(m_longest, m.to - m.from);
    ++m_revision;
}

void HitMarkPlot::setLegs(int legs)
{
    if (legs == m_legs)
        return;
    m_legs = legs;
    ++m_revision;
}

std::pair<double, double> HitMarkPlot::band(int leg) const
{
    if (m_legs < 2 || leg < 0 || leg > 1)
        return {m_bottom, m_top};
    const double middle = (m_bottom + m_top) / 2;
    return leg == 0 ? std::pair {m_bottom, middle} : std::pair {middle, m_top};
}

void HitMarkPlot::draw(double fromX, double toX, double, double, double xStep, QPainter* painter)
{
    if (m_marks.empty())
        return;
    const QTransform world = painter->worldTransform();
    const double xa = world.map(QPointF(fromX, 0)).x();
    const double xb = world.map(QPointF(toX, 0)).x();
    if (!std::isfinite(xa) || !std::isfinite(xb))
        return;
    const double lo = std::min(xa, xb);
    const double hi = std::max(xa, xb);
    if (hi - lo > double(1 << 16) || std::fabs(lo) > double(1 << 24))
        return;
    const int first = int(std::floor(lo));
    const int width = int(std::ceil(hi)) - first + 1;
    if (width <= 0)
        return;
    // The row's column of world time `t`, held near the row before it
    // becomes an int: far in, a time an hour away is beyond any int.
    const auto column = [&](double t, bool up) {
        const double x = world.map(QPointF(t, 0)).x() - first;
        return int(std::clamp(up ? std::ceil(x) : std::floor(x), -1.0, double(width) + 1));
    };
    const auto span = [&](const Mark& m) {
        const int left = std::clamp(column(m.from, false), 0, width);
        // Two pixels at least, so that a word far out of zoom still shows.
        const int right = m.to - m.from < xStep ? left + MinWidth : column(m.to, true);
        return std::pair {left, std::clamp(std::max(right, left + MinWidth), 0, width)};
    };

    // One row per band: the first leg's, the second's, and all the legs'.
    QImage rows[3];
    const auto rowOf = [&](int leg) -> QImage& {
        QImage& row = rows[m_legs < 2 || leg < 0 || leg > 1 ? 2 : leg];
        if (row.isNull()) {
            row = QImage(width, 1, QImage::Format_ARGB32_Premultiplied);
            row.fill(Qt::transparent);
        }
        return row;
    };
    // Marks are sorted by start: none starting further back than the
    // longest one reaches into the window.
    const auto begin = std::lower_bound(m_marks.begin(), m_marks.end(), fromX - m_longest,
                                        [](const Mark& m, double t) { return m.from < t; });
    for (auto it = begin; it != m_marks.end() && it->from <= toX; ++it) {
        // The current one is drawn in its own colour alone.
        if (it->to < fromX || it - m_marks.begin() == m_current)
            continue;
        const auto [left, right] = span(*it);
        blendRow(reinterpret_cast<QRgb*>(rowOf(it->leg).scanLine(0)), left, right, m_colour, ShadeAlpha);
    }

    painter->save();
    painter->resetTransform();
    painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    const auto bandRect = [&](int leg, double x, double w) {
        const auto [bottom, top] = band(leg);
        const double yTop = world.map(QPointF(0, top)).y();
        const double yBottom = world.map(QPointF(0, bottom)).y();
        return QRectF(x, std::min(yTop, yBottom), w, std::max(1.0, std::fabs(yBottom - yTop)));
    };
    for (int b = 0; b < 3; ++b)
        if (!rows[b].isNull())
            painter->drawImage(bandRect(b == 2 ? -1 : b, first, width), rows[b]);
    if (m_current >= 0) {
        const Mark& m = m_marks[size_t(m_current)];
        if (m.to >= fromX && m.from <= toX) {
            const auto [left, right] = span(m);
            const QRectF r = bandRect(m.leg, first + left, right - left);
            QColor shade = m_currentColour;
            shade.setAlpha(CurrentAlpha);
            painter->fillRect(r, shade);
            painter->fillRect(QRectF(r.left(), r.top(), 1, r.height()), m_currentColour);
            painter->fillRect(QRectF(r.right() - 1, r.top(), 1, r.height()), m_currentColour);
        }
    }
    painter->restore();
}
