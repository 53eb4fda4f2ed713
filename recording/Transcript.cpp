#include "Transcript.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>

#include <algorithm>
#include <cmath>

namespace {

bool sortByStart(const Transcript::Word& a, const Transcript::Word& b)
{
    return a.start < b.start;
}

// A number member of a word: present, a number, not negative.
bool readTime(const QJsonObject& object, const char* name, double* value, QString* why)
{
    const QJsonValue v = object.value(QLatin1String(name));
    if (v.isUndefined()) {
        *why = QStringLiteral("no \"%1\"").arg(QLatin1String(name));
        return false;
    }
    if (!v.isDouble()) {
        *why = QStringLiteral("\"%1\" is not a number").arg(QLatin1String(name));
        return false;
    }
    *value = v.toDouble();
    if (!std::isfinite(*value) || *value < 0) {
        *why = QStringLiteral("\"%1\" %2 is negative").arg(QLatin1String(name)).arg(*value);
        return false;
    }
    return true;
}

bool readWord(const QJsonValue& value, Transcript::Word* word, QString* why)
{
    if (!value.isObject()) {
        *why = QStringLiteral("not an object");
        return false;
    }
    const QJsonObject object = value.toObject();
    const QJsonValue text = object.value(QLatin1String("word"));
    if (!text.isString() || text.toString().trimmed().isEmpty()) {
        *why = text.isUndefined() ? QStringLiteral("no \"word\"") : QStringLiteral("\"word\" is not a non-empty text");
        return false;
    }
    word->text = text.toString().trimmed();
    if (!readTime(object, "start", &word->start, why) || !readTime(object, "end", &word->end, why))
        return false;
    if (word->end < word->start) {
        *why = QStringLiteral("end %1 is before start %2").arg(word->end).arg(word->start);
        return false;
    }
    const QJsonValue confidence = object.value(QLatin1String("confidence"));
    if (!confidence.isUndefined() && !confidence.isNull()) {
        const double c = confidence.toDouble(-1);
        if (!confidence.isDouble() || c < 0 || c > 1) {
            *why = QStringLiteral("\"confidence\" is not a number from 0 to 1");
            return false;
        }
        word->confidence = c;
    }
    return true;
}

bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c.isMark();
}

bool isApostrophe(QChar c)
{
    return c == u'\'' || c == QChar(0x2019);
}

} // namespace

bool Transcript::isEmpty() const
{
    return m_legs.empty();
}

int Transcript::wordCount() const
{
    int n = 0;
    for (const Leg& l : m_legs)
        n += int(l.words.size());
    return n;
}

const Transcript::Leg* Transcript::leg(int leg) const
{
    for (const Leg& l : m_legs)
        if (l.leg == leg)
            return &l;
    return nullptr;
}

void Transcript::setWords(int leg, std::vector<Word> words)
{
    std::stable_sort(words.begin(), words.end(), sortByStart);
    auto at = std::find_if(m_legs.begin(), m_legs.end(), [leg](const Leg& l) { return l.leg >= leg; });
    if (at != m_legs.end() && at->leg == leg)
        at->words = std::move(words);
    else
        m_legs.insert(at, Leg { leg, std::move(words) });
}

std::optional<Transcript> Transcript::fromJson(const QByteArray& json, QString* error)
{
    QJsonParseError parse;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parse);
    if (parse.error != QJsonParseError::NoError) {
        *error = QStringLiteral("not JSON: %1 at offset %2").arg(parse.errorString()).arg(parse.offset);
        return std::nullopt;
    }
    if (!document.isObject()) {
        *error = QStringLiteral("not a JSON object");
        return std::nullopt;
    }
    const QJsonValue legs = document.object().value(QLatin1String("legs"));
    if (!legs.isArray()) {
        *error = QStringLiteral("no \"legs\" array");
        return std::nullopt;
    }
    Transcript transcript;
    const QJsonArray legArray = legs.toArray();
    for (qsizetype i = 0; i < legArray.size(); ++i) {
        const QString where = QStringLiteral("legs[%1]").arg(i);
        if (!legArray.at(i).isObject()) {
            *error = where + QStringLiteral(": not an object");
            return std::nullopt;
        }
        const QJsonObject object = legArray.at(i).toObject();
        const QJsonValue number = object.value(QLatin1String("leg"));
        const double n = number.toDouble(-1);
        if (!number.isDouble() || n != std::floor(n) || n < 0 || n > MaxLeg) {
            *error = where + QStringLiteral(": \"leg\" is not a leg number from 0 to %1").arg(MaxLeg);
            return std::nullopt;
        }
        const int leg = int(n);
        if (transcript.leg(leg)) {
            *error = where + QStringLiteral(": leg %1 is given twice").arg(leg);
            return std::nullopt;
        }
        const QJsonValue words = object.value(QLatin1String("words"));
        if (!words.isArray()) {
            *error = where + QStringLiteral(": no \"words\" array");
            return std::nullopt;
        }
        const QJsonArray wordArray = words.toArray();
        std::vector<Word> read;
        read.reserve(size_t(wordArray.size()));
        for (qsizetype w = 0; w < wordArray.size(); ++w) {
            Word word;
            QString why;
            if (!readWord(wordArray.at(w), &word, &why)) {
                *error = QStringLiteral("%1.words[%2]: %3").arg(where).arg(w).arg(why);
                return std::nullopt;
            }
            read.push_back(std::move(word));
        }
        // A leg given without words stays given, so that writing it back
        // keeps it.
        std::stable_sort(read.begin(), read.end(), sortByStart);
        auto at = std::find_if(transcript.m_legs.begin(), transcript.m_legs.end(),
                               [leg](const Leg& l) { return l.leg > leg; });
        transcript.m_legs.insert(at, Leg { leg, std::move(read) });
    }
    return transcript;
}

QByteArray Transcript::toJson() const
{
    QJsonArray legs;
    for (const Leg& l : m_legs) {
        QJsonArray words;
        for (const Word& w : l.words) {
            QJsonObject word {
                { QStringLiteral("word"), w.text },
                { QStringLiteral("start"), w.start },
                { QStringLiteral("end"), w.end },
            };
            if (w.confidence)
                word.insert(QStringLiteral("confidence"), *w.confidence);
            words.append(word);
        }
        legs.append(QJsonObject { { QStringLiteral("leg"), l.leg }, { QStringLiteral("words"), words } });
    }
    return QJsonDocument(QJsonObject { { QStringLiteral("legs"), legs } }).toJson(QJsonDocument::Compact);
}

QStringList Transcript::searchTokens(const QString& text)
{
    QStringList tokens;
    const QString folded = text.toCaseFolded();
    QString token;
    for (qsizetype i = 0; i < folded.size(); ++i) {
        const QChar c = folded.at(i);
        // "don't" is one word; a quote around a word is not part of it.
        const bool inside = isApostrophe(c) && !token.isEmpty() && i + 1 < folded.size()
            && isWordChar(folded.at(i + 1));
        if (isWordChar(c) || inside) {
            token.append(isApostrophe(c) ? QChar(u'\'') : c);
        } else if (!token.isEmpty()) {
            tokens.append(token);
            token.clear();
        }
    }
    if (!token.isEmpty())
        tokens.append(token);
    return tokens;
}

std::vector<Transcript::Hit> Transcript::search(const QString& query) const
{
    std::vector<Hit> hits;
    const QStringList wanted = searchTokens(query);
    if (wanted.isEmpty())
        return hits;
    for (const Leg& l : m_legs) {
        // A word may hold several tokens ("New York", "e-mail"): the leg is
        // searched as one row of tokens, each knowing its word.
        QStringList tokens;
        std::vector<int> wordOf;
        for (size_t w = 0; w < l.words.size(); ++w) {
            for (const QString& t : searchTokens(l.words[w].text)) {
                tokens.append(t);
                wordOf.push_back(int(w));
            }
        }
        for (qsizetype i = 0; i + wanted.size() <= tokens.size(); ++i) {
            bool match = true;
            for (qsizetype k = 0; k < wanted.size() && match; ++k) {
                match = tokens.at(i + k) == wanted.at(k);
                if (match && k > 0) {
                    const Word& before = l.words[size_t(wordOf[size_t(i + k - 1)])];
                    const Word& word = l.words[size_t(wordOf[size_t(i + k)])];
                    match = word.start - before.end <= PhraseGap;
                }
            }
            if (!match)
                continue;
            Hit hit;
            hit.leg = l.leg;
            hit.firstWord = wordOf[size_t(i)];
            hit.lastWord = wordOf[size_t(i + wanted.size() - 1)];
            hit.start = l.words[size_t(hit.firstWord)].start;
            hit.end = l.words[size_t(hit.lastWord)].end;
            QStringList text;
            for (int w = hit.firstWord; w <= hit.lastWord; ++w)
                text.append(l.words[size_t(w)].text);
            hit.text = text.join(u' ');
            // Two tokens of one word matched from its first and second token
            // would be the same hit twice.
            if (!hits.empty() && hits.back().leg == hit.leg && hits.back().firstWord == hit.firstWord
                && hits.back().lastWord == hit.lastWord)
                continue;
            hits.push_back(std::move(hit));
        }
    }
    std::stable_sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) { return a.start < b.start; });
    return hits;
}
