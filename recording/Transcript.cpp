#include "Transcript.h"

#include "SoundsLike.h"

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
    word->phones = object.value(QLatin1String("phones")).toString().simplified();
    return true;
}

// The words of `array`, named `where` in an error.
bool readWords(const QJsonArray& array, const QString& where, std::vector<Transcript::Word>* words, QString* error)
{
    words->reserve(size_t(array.size()));
    for (qsizetype w = 0; w < array.size(); ++w) {
        Transcript::Word word;
        QString why;
        if (!readWord(array.at(w), &word, &why)) {
            *error = QStringLiteral("%1[%2]: %3").arg(where).arg(w).arg(why);
            return false;
        }
        words->push_back(std::move(word));
    }
    return true;
}

QJsonArray wordsJson(const std::vector<Transcript::Word>& words)
{
    QJsonArray array;
    for (const Transcript::Word& w : words) {
        QJsonObject word {
            { QStringLiteral("word"), w.text },
            { QStringLiteral("start"), w.start },
            { QStringLiteral("end"), w.end },
        };
        if (w.confidence)
            word.insert(QStringLiteral("confidence"), *w.confidence);
        if (!w.phones.isEmpty())
            word.insert(QStringLiteral("phones"), w.phones);
        array.append(word);
    }
    return array;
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

Transcript::Leg& Transcript::legFor(int leg)
{
    auto at = std::find_if(m_legs.begin(), m_legs.end(), [leg](const Leg& l) { return l.leg >= leg; });
    if (at == m_legs.end() || at->leg != leg)
        at = m_legs.insert(at, Leg { leg, {}, {} });
    return *at;
}

void Transcript::setWords(int leg, std::vector<Word> words)
{
    std::stable_sort(words.begin(), words.end(), sortByStart);
    legFor(leg).words = std::move(words);
}

void Transcript::setAlternatives(int leg, std::vector<Word> alternatives)
{
    std::stable_sort(alternatives.begin(), alternatives.end(), sortByStart);
    legFor(leg).alternatives = std::move(alternatives);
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
        std::vector<Word> read;
        if (!readWords(words.toArray(), where + QStringLiteral(".words"), &read, error))
            return std::nullopt;
        // Alternatives in any other shape are another recogniser's own:
        // left out, never a reason to refuse the words.
        std::vector<Word> others;
        QString ignored;
        if (!readWords(object.value(QLatin1String("alternatives")).toArray(), QString(), &others, &ignored))
            others.clear();
        // A leg given without words stays given, so that writing it back
        // keeps it.
        std::stable_sort(read.begin(), read.end(), sortByStart);
        std::stable_sort(others.begin(), others.end(), sortByStart);
        auto at = std::find_if(transcript.m_legs.begin(), transcript.m_legs.end(),
                               [leg](const Leg& l) { return l.leg > leg; });
        transcript.m_legs.insert(at, Leg { leg, std::move(read), std::move(others) });
    }
    return transcript;
}

QByteArray Transcript::toJson() const
{
    QJsonArray legs;
    for (const Leg& l : m_legs) {
        QJsonObject leg { { QStringLiteral("leg"), l.leg }, { QStringLiteral("words"), wordsJson(l.words) } };
        if (!l.alternatives.empty())
            leg.insert(QStringLiteral("alternatives"), wordsJson(l.alternatives));
        legs.append(leg);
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

namespace {

// The word of `words` that alternative `a` lies over most, or -1 when it
// overlaps none: an alternative where nothing was written stands in for
// no word.
int wordUnder(const std::vector<Transcript::Word>& words, const Transcript::Word& a)
{
    // Words are sorted by start; one longer than this is no word, and
    // the scan back from the alternative's end stops there.
    constexpr double LongestWord = 30;
    auto it = std::lower_bound(words.begin(), words.end(), a.end,
                               [](const Transcript::Word& w, double t) { return w.start < t; });
    int best = -1;
    double most = 0;
    while (it != words.begin()) {
        --it;
        if (it->start < a.start - LongestWord)
            break;
        const double overlap = std::min(it->end, a.end) - std::max(it->start, a.start);
        if (overlap > most) {
            most = overlap;
            best = int(it - words.begin());
        }
    }
    return best;
}

// A match by sound on leg `l`, with its edits.
struct SoundHit {
    Transcript::Hit hit;
    int edits = 0;
};

// The runs of words and alternatives on `l` that sound like `like`, each
// from a word or alternative to the next one that starts where it ends.
void findSounds(const Transcript::Leg& l, const SoundsLike& like, std::vector<SoundHit>* found)
{
    // How far one may start from the end of the one before, either way:
    // the decoder's words meet frame to frame, a breath or a frame's
    // rounding apart at most.
    constexpr double Overlap = 0.05;
    constexpr double Gap = 0.1;
    constexpr size_t LongestRun = 4;
    // The runs tried from one word at most: a lattice has ten words or so
    // starting where one ends, and a host's transcript of thousands piled
    // on one instant must not make a search take minutes.
    constexpr int MostRuns = 1024;
    // Split into phones only when a run reaches it: most are never.
    struct Heard {
        const Transcript::Word* word;
        int under;
        mutable QStringList split;
        const QStringList& phones() const
        {
            if (split.isEmpty())
                split = word->phones.split(u' ', Qt::SkipEmptyParts);
            return split;
        }
    };
    std::vector<Heard> heard;
    for (size_t w = 0; w < l.words.size(); ++w)
        if (!l.words[w].phones.isEmpty())
            heard.push_back({ &l.words[w], int(w), {} });
    for (const Transcript::Word& a : l.alternatives) {
        const int under = a.phones.isEmpty() ? -1 : wordUnder(l.words, a);
        if (under >= 0)
            heard.push_back({ &a, under, {} });
    }
    std::stable_sort(heard.begin(), heard.end(), [](const Heard& a, const Heard& b) { return a.word->start < b.word->start; });

    std::vector<size_t> run;
    QStringList phones;
    int budget = 0;
    // Depth first from each: runs are a few words long at most, as many
    // phones as the longest match can hold, each word after the one before
    // in time.
    const auto extend = [&](const auto& self) -> void {
        if (--budget < 0)
            return;
        const Heard& first = heard[run.front()];
        const Heard& last = heard[run.back()];
        if (const std::optional<int> edits = like.distance(phones)) {
            SoundHit h;
            h.hit.leg = l.leg;
            h.hit.firstWord = first.under;
            h.hit.lastWord = last.under;
            h.hit.start = first.word->start;
            h.hit.end = last.word->end;
            QStringList text;
            for (size_t i : run)
                text.append(heard[i].word->text);
            h.hit.text = text.join(u' ');
            h.hit.soundsLike = true;
            h.edits = *edits;
            found->push_back(std::move(h));
        }
        if (run.size() >= LongestRun)
            return;
        const double end = last.word->end;
        auto next = std::lower_bound(heard.begin() + ptrdiff_t(run.back()) + 1, heard.end(), end - Overlap,
                                     [](const Heard& h, double t) { return h.word->start < t; });
        for (; next != heard.end() && next->word->start <= end + Gap; ++next) {
            const QStringList& more = next->phones();
            if (phones.size() + more.size() > like.longestMatch())
                continue;
            run.push_back(size_t(next - heard.begin()));
            phones.append(more);
            self(self);
            phones.resize(phones.size() - more.size());
            run.pop_back();
        }
    };
    for (size_t i = 0; i < heard.size(); ++i) {
        const QString& spelt = heard[i].word->phones;
        const qsizetype space = spelt.indexOf(u' ');
        if (!like.beginsWith(QStringView(spelt).first(space < 0 ? spelt.size() : space)))
            continue;
        if (heard[i].phones().size() > like.longestMatch())
            continue;
        run = { i };
        phones = heard[i].phones();
        budget = MostRuns;
        extend(extend);
    }
}

bool overlaps(const Transcript::Hit& a, const Transcript::Hit& b)
{
    return a.leg == b.leg && a.start < b.end && b.start < a.end;
}

// Of the sound matches `found`, those clear of the hits in `exact` and of
// one another, the nearest sounding (then the shortest) taken first; by
// time.
std::vector<Transcript::Hit> clearOf(const std::vector<Transcript::Hit>& exact, std::vector<SoundHit> found)
{
    std::stable_sort(found.begin(), found.end(), [](const SoundHit& a, const SoundHit& b) {
        if (a.edits != b.edits)
            return a.edits < b.edits;
        return a.hit.end - a.hit.start < b.hit.end - b.hit.start;
    });
    std::vector<Transcript::Hit> kept;
    for (SoundHit& f : found) {
        const auto clash = [&f](const Transcript::Hit& h) { return overlaps(f.hit, h); };
        if (std::none_of(exact.begin(), exact.end(), clash) && std::none_of(kept.begin(), kept.end(), clash))
            kept.push_back(std::move(f.hit));
    }
    std::stable_sort(kept.begin(), kept.end(), [](const Transcript::Hit& a, const Transcript::Hit& b) { return a.start < b.start; });
    return kept;
}

} // namespace

std::vector<Transcript::Hit> Transcript::search(const QString& query, const SoundsLike* soundsLike) const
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
        std::vector<bool> single; // the token is its word's only one
        for (size_t w = 0; w < l.words.size(); ++w) {
            const QStringList own = searchTokens(l.words[w].text);
            for (const QString& t : own) {
                tokens.append(t);
                wordOf.push_back(int(w));
                single.push_back(own.size() == 1);
            }
        }
        // The alternatives of one token heard over each word, as
        // (word, token, alternative), by word.
        struct Stand {
            int word;
            QString token;
            const Word* alternative;
        };
        std::vector<Stand> stands;
        for (const Word& a : l.alternatives) {
            const QStringList own = searchTokens(a.text);
            const int under = own.size() == 1 ? wordUnder(l.words, a) : -1;
            if (under >= 0)
                stands.push_back({ under, own.front(), &a });
        }
        std::stable_sort(stands.begin(), stands.end(), [](const Stand& a, const Stand& b) { return a.word < b.word; });
        // Token `i` as `wanted`: the word written there, else an
        // alternative over its word; null for no match.
        const auto match = [&](qsizetype i, const QString& want) -> const Word* {
            const Word& written = l.words[size_t(wordOf[size_t(i)])];
            if (tokens.at(i) == want)
                return &written;
            if (!single[size_t(i)])
                return nullptr;
            auto s = std::lower_bound(stands.begin(), stands.end(), wordOf[size_t(i)],
                                      [](const Stand& st, int w) { return st.word < w; });
            for (; s != stands.end() && s->word == wordOf[size_t(i)]; ++s)
                if (s->token == want)
                    return s->alternative;
            return nullptr;
        };
        std::vector<const Word*> matched(size_t(wanted.size()));
        for (qsizetype i = 0; i + wanted.size() <= tokens.size(); ++i) {
            bool ok = true;
            for (qsizetype k = 0; k < wanted.size() && ok; ++k) {
                matched[size_t(k)] = match(i + k, wanted.at(k));
                ok = matched[size_t(k)] != nullptr;
                if (ok && k > 0 && matched[size_t(k)] != matched[size_t(k - 1)])
                    ok = matched[size_t(k)]->start - matched[size_t(k - 1)]->end <= PhraseGap;
            }
            if (!ok)
                continue;
            Hit hit;
            hit.leg = l.leg;
            hit.firstWord = wordOf[size_t(i)];
            hit.lastWord = wordOf[size_t(i + wanted.size() - 1)];
            hit.start = matched.front()->start;
            hit.end = matched.back()->end;
            QStringList text;
            for (qsizetype k = 0; k < wanted.size(); ++k) {
                // A word of several tokens is written once.
                if (k == 0 || matched[size_t(k)] != matched[size_t(k - 1)])
                    text.append(matched[size_t(k)]->text);
            }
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
    if (soundsLike && !soundsLike->isEmpty() && wanted.size() == 1) {
        std::vector<SoundHit> found;
        for (const Leg& l : m_legs)
            findSounds(l, *soundsLike, &found);
        std::vector<Hit> sounds = clearOf(hits, std::move(found));
        hits.insert(hits.end(), std::make_move_iterator(sounds.begin()), std::make_move_iterator(sounds.end()));
    }
    return hits;
}
