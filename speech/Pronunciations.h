#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

// The pronunciations of a recogniser's dictionary, in its text form: a
// word a line, then its phones ("receipt R IH S IY T"), a second
// pronunciation as "receipt(2) R IY S IY T". What a search by sound looks
// the query up in, so that its phones are the ones the recogniser heard
// words in.
//
// The text is kept as read (the en-us dictionary's 3.5 MB) with an index
// of its lines by word; a lookup is a binary search.
//
// Threads: const after construction; standard() is safe from any thread.
class Pronunciations {
public:
    explicit Pronunciations(QByteArray text);

    // The dictionary of the recogniser's default model, read once on first
    // use (a few hundredths of a second) and kept; empty when there is
    // none (a build without speech) or it cannot be read.
    static const Pronunciations& standard();

    bool isEmpty() const { return m_lines.empty(); }
    // The pronunciations of `word`, case folded, in the dictionary's
    // order; none for a word not there.
    std::vector<QStringList> of(const QString& word) const;

private:
    struct Line {
        qsizetype start = 0;
        qsizetype wordLength = 0; // without a "(2)"
        qsizetype length = 0;
    };
    QByteArrayView wordOf(const Line& line) const;

    QByteArray m_text;
    std::vector<Line> m_lines; // by word, then as read
};
