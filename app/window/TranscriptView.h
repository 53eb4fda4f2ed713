#pragma once

#include "recording/Transcript.h"

#include <QTextBrowser>
#include <QTimer>

#include <vector>

// A call's words as lines of text, the legs' lines merged by time, each
// headed by its time and leg ("0:12.3  Leg 1  cancel my account"). A line
// is a phrase: it ends where its leg pauses for longer than the
// transcript's phrase gap, or after a dozen words. The line being heard
// is highlighted (an extra selection, so that a long call is not laid out
// again) and kept in view; a click on a word tells its start.
//
// The lines go into the document a few hundred at a time, the first at
// once and the rest on later turns of the event loop: an hour's ten
// thousand words laid out in one go held the window for a tenth of a
// second and more. lines() and the words' starts are whole at once.
//
// A child of its panel. GUI thread only.
class TranscriptView : public QTextBrowser {
    Q_OBJECT

public:
    static constexpr int MaxLineWords = 12;
    // Lines put into the document in one turn of the event loop.
    static constexpr size_t LinesPerTurn = 50;

    struct Line {
        int leg = 0;
        double start = 0;
        std::vector<Transcript::Word> words;
    };

    explicit TranscriptView(QWidget* parent = nullptr);

    void setTranscript(const Transcript& transcript);
    const std::vector<Line>& lines() const { return m_lines; }
    int wordCount() const { return int(m_wordStarts.size()); }
    // Highlights the line being heard at `seconds`: the last one started
    // by then; none before the first.
    void setPosition(double seconds);
    // -1 for none.
    int currentLine() const { return m_current; }
    // How many of the lines are in the document so far.
    size_t shownLines() const { return m_shown; }

    // A line's time as it heads the line, "m:ss.t" ("0:12.3", "75:03.2").
    static QString timeText(double seconds);
    // The lines of a transcript, by time.
    static std::vector<Line> linesOf(const Transcript& transcript);

signals:
    void wordClicked(double startSeconds);

private:
    void highlight(int line);
    // Puts the next LinesPerTurn lines into the document.
    void showMore();

    std::vector<Line> m_lines;
    std::vector<double> m_wordStarts; // by the anchors' numbers
    size_t m_shown = 0; // lines in the document
    size_t m_shownWords = 0; // their words
    QTimer* m_more;
    int m_current = -1;
    double m_position = 0;
};
