#include "app/window/TranscriptView.h"

#include <QAbstractTextDocumentLayout>
#include <QScrollBar>
#include <QTextBlock>
#include <QUrl>

#include <algorithm>
#include <cmath>

QString TranscriptView::timeText(double s)
{
    // As a double a time such as 4.1 s lies a hair below its tenth:
    // rounded to the millisecond first, it reads as it was written.
    const qint64 tenths = std::llround(s * 1000) / 100;
    const qint64 minutes = tenths / 600;
    return QStringLiteral("%1:%2.%3")
        .arg(minutes)
        .arg((tenths / 10) % 60, 2, 10, QLatin1Char('0'))
        .arg(tenths % 10);
}

TranscriptView::TranscriptView(QWidget* parent)
    : QTextBrowser(parent)
    , m_more(new QTimer(this))
{
    m_more->setSingleShot(true);
    m_more->setInterval(0);
    connect(m_more, &QTimer::timeout, this, &TranscriptView::showMore);
    setOpenLinks(false);
    setOpenExternalLinks(false);
    // Words are links only to be clicked: they read as plain text.
    document()->setDefaultStyleSheet(QStringLiteral("a { text-decoration: none; color: %1; } .head { color: %2; }")
                                         .arg(palette().color(QPalette::Text).name(),
                                              palette().color(QPalette::PlaceholderText).name()));
    connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
        bool ok = false;
        const int word = url.path().toInt(&ok);
        if (ok && word >= 0 && size_t(word) < m_wordStarts.size())
            emit wordClicked(m_wordStarts[size_t(word)]);
    });
}

std::vector<TranscriptView::Line> TranscriptView::linesOf(const Transcript& transcript)
{
    std::vector<Line> lines;
    for (const Transcript::Leg& leg : transcript.legs()) {
        Line* open = nullptr;
        double lastEnd = 0;
        for (const Transcript::Word& w : leg.words) {
            if (!open || w.start - lastEnd > Transcript::PhraseGap || int(open->words.size()) >= MaxLineWords) {
                lines.push_back(Line { leg.leg, w.start, {} });
                open = &lines.back();
            }
            open->words.push_back(w);
            lastEnd = std::max(lastEnd, w.end);
        }
    }
    std::stable_sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) { return a.start < b.start; });
    return lines;
}

void TranscriptView::setTranscript(const Transcript& transcript)
{
    m_more->stop();
    m_lines = linesOf(transcript);
    m_wordStarts.clear();
    for (const Line& line : m_lines)
        for (const Transcript::Word& w : line.words)
            m_wordStarts.push_back(w.start);
    m_current = -1;
    m_shown = 0;
    m_shownWords = 0;
    setExtraSelections({});
    showMore();
}

void TranscriptView::showMore()
{
    const size_t end = std::min(m_lines.size(), m_shown + LinesPerTurn);
    QString html;
    for (size_t i = m_shown; i < end; ++i) {
        const Line& line = m_lines[i];
        html += QStringLiteral("<p><span class=\"head\">%1&nbsp;&nbsp;%2</span>&nbsp;&nbsp;")
                    .arg(timeText(line.start), tr("Leg %1").arg(line.leg + 1));
        for (const Transcript::Word& w : line.words)
            html += QStringLiteral("<a href=\"w:%1\">%2</a> ").arg(m_shownWords++).arg(w.text.toHtmlEscaped());
        html += QStringLiteral("</p>");
    }
    if (m_shown == 0) {
        setHtml(html);
    } else {
        // A block of its own for the first line: inserted at the end of
        // the last one, it would join it.
        QTextCursor cursor(document());
        cursor.movePosition(QTextCursor::End);
        cursor.insertBlock();
        cursor.insertHtml(html);
    }
    m_shown = end;
    if (m_shown < m_lines.size())
        m_more->start();
    // The line being heard may have come in only now.
    if (m_current < 0)
        setPosition(m_position);
}

void TranscriptView::setPosition(double seconds)
{
    m_position = seconds;
    const auto after = std::upper_bound(m_lines.begin(), m_lines.end(), seconds,
                                        [](double s, const Line& l) { return s < l.start; });
    const int line = int(after - m_lines.begin()) - 1;
    if (line != m_current)
        highlight(line);
}

void TranscriptView::highlight(int line)
{
    m_current = line;
    if (line < 0 || size_t(line) >= m_shown) {
        // Highlighted once its line is in the document.
        m_current = -1;
        setExtraSelections({});
        return;
    }
    const QTextBlock block = document()->findBlockByNumber(line);
    ExtraSelection selection;
    // The whole block, each of its lines when it wraps.
    selection.cursor = QTextCursor(block);
    selection.cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    // A tint of the highlight, which every text on it stays legible on.
    QColor tint = palette().highlight().color();
    tint.setAlpha(70);
    selection.format.setBackground(tint);
    selection.format.setProperty(QTextFormat::FullWidthSelection, true);
    setExtraSelections({ selection });
    // Kept in view, a third of the way down, without moving the reader's
    // own cursor or selection.
    const QRectF r = document()->documentLayout()->blockBoundingRect(block);
    QScrollBar* bar = verticalScrollBar();
    const int top = bar->value();
    const int bottom = top + viewport()->height();
    if (r.top() < top || r.bottom() > bottom)
        bar->setValue(int(r.top()) - viewport()->height() / 3);
}
