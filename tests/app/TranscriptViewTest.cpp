// The transcript view put together over several turns of the event loop:
// what a long call's lines become once all are in, a new transcript
// replacing one still going in, and the line heard highlighted once it
// has arrived.

#include "app/window/TranscriptView.h"
#include "tests/reader/Wait.h"

#include <QTextBlock>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace {

// `lines` lines of one word each ("w0", "w1", ...), 2 s apart.
Transcript spaced(int lines)
{
    std::vector<Transcript::Word> words;
    for (int i = 0; i < lines; ++i)
        words.push_back({ QStringLiteral("w%1").arg(i), 2.0 * i, 2.0 * i + 0.5, {} });
    Transcript t;
    t.setWords(0, std::move(words));
    return t;
}

// The link of the word on block `n`.
QString hrefOn(const QTextDocument& document, int n)
{
    for (auto it = document.findBlockByNumber(n).begin(); !it.atEnd(); ++it)
        if (it.fragment().charFormat().isAnchor())
            return it.fragment().charFormat().anchorHref();
    return QString();
}

} // namespace

TEST(TranscriptView, ALongCallGoesInOverSeveralTurnsAsOneDocument)
{
    TranscriptView view;
    const int count = int(2 * TranscriptView::LinesPerTurn + 7);
    view.setTranscript(spaced(count));
    // The lines and the words' starts are whole at once; the document is
    // not yet.
    EXPECT_EQ(view.lines().size(), size_t(count));
    EXPECT_EQ(view.wordCount(), count);
    EXPECT_EQ(view.shownLines(), TranscriptView::LinesPerTurn);
    view.setPosition(2.0 * (count - 1) + 0.1); // the last line, not in yet
    EXPECT_EQ(view.currentLine(), -1);

    ASSERT_TRUE(waitUntil([&] { return view.shownLines() == size_t(count); }));
    QTextDocument& document = *view.document();
    EXPECT_EQ(document.blockCount(), count);
    // Each turn's first line a block of its own, its word numbered on from
    // the turn before.
    for (const int n : { 0, int(TranscriptView::LinesPerTurn) - 1, int(TranscriptView::LinesPerTurn),
                         int(2 * TranscriptView::LinesPerTurn), count - 1 }) {
        EXPECT_TRUE(document.findBlockByNumber(n).text().endsWith(QStringLiteral("w%1 ").arg(n)))
            << n << ": " << document.findBlockByNumber(n).text().toStdString();
        EXPECT_EQ(hrefOn(document, n), QStringLiteral("w:%1").arg(n)) << n;
    }
    EXPECT_EQ(view.currentLine(), count - 1);

    // A new transcript while the old one is going in replaces it whole.
    view.setTranscript(spaced(count));
    view.setTranscript(spaced(3));
    settle(50);
    EXPECT_EQ(view.document()->blockCount(), 3);
    EXPECT_EQ(view.shownLines(), 3u);
}
