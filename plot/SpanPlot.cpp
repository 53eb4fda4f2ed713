/*
 * Paints a call's measured spans as filled bars in plot units, then, in the later pixel pass, the
 * lane's label at the top edge of the same band. Both passes place themselves by the baseline and
 * height given at construction. The measures are shared and only read, through a pointer that must
 * not be null.
 */
#include "SpanPlot.h"

#include "LaneLabel.h"

#include "recording/CallMeasures.h"

#include <QPainter>

#include <algorithm>

SpanPlot::SpanPlot(double baseline, double height, const QString& name, std::shared_ptr<const CallMeasures> measures)
    : Plot(name)
    , m_measures(std::move(measures))
    , m_baseline(baseline)
    , m_height(height)
{
    m_colour = QColor(0xd5, 0x5e, 0x00);
    m_legColours[0] = QColor(0x00, 0x72, 0xb2);
    m_legColours[1] = QColor(0xe6, 0x9f, 0x00);
}

SpanPlot::~SpanPlot() = default;

void SpanPlot::setLegColours(const QColor& first, const QColor& second)
{
    m_legColours[0] = first;
    m_legColours[1] = second;
}

quint64 SpanPlot::revision(double* extent) const
{
    // The measures never change once drawn: a new call gets a new plot.
    if (extent)
        *extent = m_measures->duration;
    // Colour changes do not alter this number either, so it does not report them.
    return 1;
}

void SpanPlot::draw(double fromX, double toX, double, double, double xStep, QPainter* painter)
{
    // A height of 13107 gives rows of 3276.75, each bar inset by about 491.5 at both edges.
    const double row = m_height / 4;
    // A small gap between the rows keeps them apart at any height.
    const double gap = row * 0.15;
    auto fill = [&](const CallMeasures::Span& s, double bottom, const QColor& colour) {
        if (s.to < fromX || s.from > toX)
            return;
        // Widening goes to the right: at an xStep of 0.5, a span from 10.0 to 10.1 is filled up to
        // 10.5.
        const double width = std::max(s.to - s.from, xStep);
        painter->fillRect(QRectF(s.from, bottom + gap, width, row - 2 * gap), colour);
    };
    painter->save();
    painter->setPen(Qt::NoPen);
    // The cap keeps the index within m_legColours; with one leg the top row stays empty.
    for (size_t leg = 0; leg < std::min<size_t>(m_measures->legs.size(), 2); ++leg) {
        // The second leg on top, as its waveform is.
        const double bottom = m_baseline + (leg == 0 ? 2 * row : 3 * row);
        for (const CallMeasures::Span& s : m_measures->legs[leg].talk)
            fill(s, bottom, m_legColours[leg]);
    }
    for (const CallMeasures::Span& s : m_measures->silences)
        fill(s, m_baseline + row, m_silence);
    // Shares the silences' row and comes after them, so overtalk covers a silence bar it meets.
    for (const CallMeasures::Overtalk& o : m_measures->overtalks)
        fill(o.span, m_baseline + row, o.startedBy == 1 ? m_colour.darker(140) : m_colour);
    for (const CallMeasures::Span& s : m_measures->holds)
        fill(s, m_baseline, m_hold);
    painter->restore();
}

void SpanPlot::drawOverlay(QPainter& painter, const PlotOverlay& overlay)
{
    if (!overlay.laneLabels || m_laneLabel.isEmpty())
        return;
    const double top = overlay.toDevice.map(QPointF(0, m_baseline + m_height)).y();
    LaneLabel::draw(painter, overlay, m_laneLabel, m_colour, top);
}
