/*
 * Keeps the dictionary as one block of bytes and indexes it by offsets, so that no line is copied
 * until a lookup finds it. The constructor splits the lines and sorts them by word; of() then
 * finds the run of equal words by binary search and splits only those lines into phones.
 */
#include "Pronunciations.h"

#include "speech/Recogniser.h"

#include <QFile>

#include <algorithm>

Pronunciations::Pronunciations(QByteArray text)
    : m_text(std::move(text))
{
    qsizetype at = 0;
    while (at < m_text.size()) {
        qsizetype end = m_text.indexOf('\n', at);
        if (end < 0)
            end = m_text.size();
        const QByteArrayView line(m_text.constData() + at, end - at);
        qsizetype word = 0;
        while (word < line.size() && line[word] != ' ' && line[word] != '\t')
            ++word;
        // For "receipt(2)" the word ends at 10 and the bracket opens at 7, so the line is filed
        // under the 7 bytes of "receipt". A bracket at 0 is left as part of the word.
        qsizetype bare = word;
        // "word(2)": the same word's next pronunciation.
        if (bare > 0 && line[bare - 1] == ')') {
            const qsizetype open = line.first(bare).lastIndexOf('(');
            if (open > 0)
                bare = open;
        }
        // Empty lines, and words with nothing after them, are left out.
        if (bare > 0 && word < line.size())
            m_lines.push_back({ at, bare, end - at });
        at = end + 1;
    }
    // Stable, so that a word's pronunciations keep the text's order. of() must compare bytes in
    // the same way.
    std::stable_sort(m_lines.begin(), m_lines.end(),
                     [this](const Line& a, const Line& b) { return wordOf(a) < wordOf(b); });
}

const Pronunciations& Pronunciations::standard()
{
    static const Pronunciations dictionary([] {
        const QString directory = Recogniser::defaultModelDirectory();
        QFile file(directory + QStringLiteral("/cmudict-en-us.dict"));
        if (directory.isEmpty() || !file.open(QIODevice::ReadOnly))
            return QByteArray();
        return file.readAll();
    }());
    return dictionary;
}

QByteArrayView Pronunciations::wordOf(const Line& line) const
{
    return QByteArrayView(m_text.constData() + line.start, line.wordLength);
}

std::vector<QStringList> Pronunciations::of(const QString& word) const
{
    const QByteArray key = word.toCaseFolded().toUtf8();
    const QByteArrayView wanted(key);
    auto it = std::lower_bound(m_lines.begin(), m_lines.end(), wanted,
                               [this](const Line& l, QByteArrayView w) { return wordOf(l) < w; });
    std::vector<QStringList> found;
    for (; it != m_lines.end() && wordOf(*it) == wanted; ++it) {
        const QString line = QString::fromUtf8(m_text.constData() + it->start, it->length);
        // simplified() turns tabs and runs of spaces into single spaces, so the split yields no
        // empty phones. The first item is the word itself, with any "(2)".
        QStringList phones = line.simplified().split(u' ');
        phones.removeFirst();
        found.push_back(std::move(phones));
    }
    return found;
}
