#include "TextCache.h"

#include <QPaintDevice>
#include <QPainter>
#include <QPointF>

#include <cmath>

namespace {

// Enough for the labels of a few windows; a window that scrolls through an
// hour's ticks starts again now and then rather than growing without end.
constexpr qsizetype MaxTexts = 2048;
// A picture of a label is a few kilobytes: a few windows' worth.
constexpr qsizetype MaxPictures = 512;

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
    m_pictures.clear();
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

const TextCache::Picture& TextCache::picture(const QString& text, Entry& e, QRgb colour)
{
    const std::pair<QString, QRgb> key {text, colour};
    auto it = m_pictures.find(key);
    if (it != m_pictures.end())
        return *it;
    if (m_pictures.size() >= MaxPictures)
        m_pictures.clear();
    // The ink may reach past the advance (a slanted or overhanging glyph):
    // the picture takes in both, with a pixel to spare.
    const QRectF ink = m_metrics.boundingRect(text);
    const double ascent = m_metrics.ascent();
    const QRectF box = ink.united(QRectF(0, -ascent, e.width, m_metrics.height()));
    const QPoint origin(int(std::ceil(-box.left())) + 1, int(std::ceil(-box.top() - ascent)) + 1);
    const QSize size(int(std::ceil(box.right())) + origin.x() + 1,
                     int(std::ceil(box.bottom() + ascent)) + origin.y() + 1);
    Picture p;
    p.origin = origin;
    p.image = QImage(size, QImage::Format_ARGB32_Premultiplied);
    p.image.fill(Qt::transparent);
    QPainter painter(&p.image);
    painter.setFont(m_font);
    painter.setPen(QColor::fromRgba(colour));
    painter.drawStaticText(QPointF(origin), e.text);
    painter.end();
    return *m_pictures.insert(key, p);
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
    const QPointF corner(std::round(baseline.x()), std::round(baseline.y() - m_metrics.ascent()));
    const QTransform& world = painter.worldTransform();
    const QPaintDevice* device = painter.device();
    const bool copied = device && device->devicePixelRatio() == 1 && world.type() <= QTransform::TxTranslate
        && world.dx() == std::round(world.dx()) && world.dy() == std::round(world.dy())
        && painter.compositionMode() == QPainter::CompositionMode_SourceOver && painter.pen().style() != Qt::NoPen
        && painter.pen().brush().style() == Qt::SolidPattern;
    if (!copied) {
        painter.drawStaticText(corner, e.text);
        return;
    }
    const Picture& p = picture(text, e, painter.pen().color().rgba());
    painter.drawImage(corner - QPointF(p.origin), p.image);
}
