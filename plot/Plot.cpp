/*
 * Defaults for plots that cannot be hit, draw no overlay and hold unchanging data.
 */
#include "Plot.h"

Plot::Plot(const QString& name)
    : m_name(name)
{
}

Plot::~Plot() = default;

bool Plot::hitTest(const QRectF&, QPointF*)
{
    return false;
}

QString Plot::tooltip(double x, double y)
{
    return QString::asprintf("%s: %2.2g, %2.2g", m_name.toLatin1().constData(), x, y);
}

void Plot::drawOverlay(QPainter&, const PlotOverlay&) {}

quint64 Plot::revision(double* extent) const
{
    if (extent)
        *extent = 0;
    // Constant, so the cached drawing never looks stale.
    return 0;
}
