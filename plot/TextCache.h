#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QPoint>
#include <QStaticText>
#include <QString>

#include <utility>

class QPainter;
class QPointF;

// The short texts a plot widget draws on every paint (tick labels, lane
// names, event labels), each shaped once for one font: a following window
// repaints them many times a second at new places, and shaping is most of
// what drawing a text costs. On a device of single pixels, drawn without
// a turn or scale, a text in a colour is kept as a picture too and copied:
// setting its glyphs' pixels one coverage value at a time costs several
// times the copy. The pixels are the same either way (the text stands on
// whole pixels, in the same place within the picture). Widths are those of
// QFontMetricsF. Holds a bounded number of texts and pictures and starts
// afresh when either is full or the font changes.
//
// Owned by its widget; GUI thread only.
class TextCache {
public:
    TextCache();

    // The font the texts are for; a different one empties the cache.
    void setFont(const QFont& font);
    const QFont& font() const { return m_font; }
    const QFontMetricsF& metrics() const { return m_metrics; }
    // A hash of the font's key, for caches keyed on the look.
    size_t fontKeyHash() const { return m_fontKeyHash; }
    // QFontMetricsF::averageCharWidth(), which reads the font's tables.
    double averageCharWidth() const { return m_averageCharWidth; }

    double width(const QString& text);
    // Draws `text` in the painter's pen with its baseline starting at
    // `baseline`; the painter's font becomes the cache's.
    void draw(QPainter& painter, const QPointF& baseline, const QString& text);

private:
    struct Entry {
        double width = 0;
        QStaticText text;
        bool prepared = false;
    };
    Entry& entry(const QString& text);
    // A text drawn in one colour: its picture, and where the static
    // text's top-left corner stands in it.
    struct Picture {
        QImage image;
        QPoint origin;
    };
    const Picture& picture(const QString& text, Entry& e, QRgb colour);

    QFont m_font;
    QFontMetricsF m_metrics;
    size_t m_fontKeyHash = 0;
    double m_averageCharWidth = 0;
    QHash<QString, Entry> m_entries;
    QHash<std::pair<QString, QRgb>, Picture> m_pictures;
};
