#include "TextCache.h"

#include <QPainter>
#include <QPointF>

#include <cmath>

namespace {

// Enough for the labels of a few windows; a window that scrolls through an
// hour's ticks starts again now and then rather than growing without end.
constexpr qsizetype MaxTexts = 2048;

} // namespace

TextCache::TextCache()
    : m_metrics(m_font)
    , m_fontKeyHash(qHash(m_font.key()))
    , m_averageCharWidth(m_metrics.averageCharWidth())
{
}

void TextCache::setFont(const QFont& font)
{
    if (font == m_font && font.resolveMask() == m_font.resolveMask())
        return;
    m_font = font;
    m_metrics = QFontMetricsF(font);
    m_fontKeyHash = qHash(font.key());
    m_averageCharWidth = m_metrics.averageCharWidth();
    m_entries.clear();
}

TextCache::Entry& TextCache::entry(const QString& text)
{
    auto it = m_entries.find(text);
    if (it == m_entries.end()) {
        if (m_entries.size() >= MaxTexts)
            m_entries.clear();
        Entry e;
        e.width = m_metrics.horizontalAdvance(text);
        it = m_entries.insert(text, e);
    }
    return *it;
}

double TextCache::width(const QString& text)
{
    return entry(text).width;
}

void TextCache::draw(QPainter& painter, const QPointF& baseline, const QString& text)
{
    Entry& e = entry(text);
    if (!e.prepared) {
        e.text = QStaticText(text);
        e.text.setTextFormat(Qt::PlainText);
        e.text.prepare(QTransform(), m_font);
        e.prepared = true;
    }
    painter.setFont(m_font);
    // A static text is placed by its top-left corner, here on whole pixels:
    // a text that moves with a following window would otherwise stand at a
    // new fraction of a pixel on every paint, and its glyphs be rendered
    // afresh for each.
    painter.drawStaticText(QPointF(std::round(baseline.x()), std::round(baseline.y() - m_metrics.ascent())), e.text);
}
