#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class SoundsLike;

// The words spoken in a recording: for each voice leg, its words in time
// order, each with its start and end in seconds from the leg's start and
// the source's confidence where it gives one. It stands beside the
// recording's events and notes and is never merged into them: a
// transcript can be replaced whole (a host hands a better one over, the
// recogniser is run again) without touching what the recording decoded.
//
// As JSON it is the common shape of hosted recognisers' outputs:
//   {"legs":[{"leg":0,"words":[{"word":"cancel","start":12.34,
//             "end":12.71,"confidence":0.93}, ...]}, ...]}
// A leg may also hold "alternatives", in the words' shape: what the
// recogniser heard besides its words, for search only (see Leg); in any
// other shape they are left out. A word may hold its "phones" (see Word).
// fromJson() refuses a text that is not that shape as a whole (nothing is
// half read), and toJson() writes the same shape back.
//
// A value type, no thread of its own: whoever holds one may use it.
class Transcript {
public:
    // Leg numbers, as the recording counts them (0 "call", 1 "call2").
    static constexpr int MaxLeg = 1;
    static constexpr double PhraseGap = 1.0;

    struct Word {
        QString text;
        double start = 0;
        double end = 0;
        std::optional<double> confidence; // 0..1
        // What the recogniser heard, in its dictionary's phones ("IH N V
        // AY T"), for a search by sound only; empty when not known (a
        // host's words).
        QString phones = QString();

        bool operator==(const Word&) const = default;
    };

    struct Leg {
        int leg = 0;
        std::vector<Word> words; // by start time
        // Words the recogniser also found likely where it heard others,
        // by start time, the confidence their posterior: a search finds
        // them as it finds the words ("invoice" where "invite" was
        // written), the transcript shown and written as text has none.
        std::vector<Word> alternatives;

        bool operator==(const Leg&) const = default;
    };

    // One place a search matched: the first and last word of the match.
    struct Hit {
        int leg = 0;
        int firstWord = 0;
        int lastWord = 0;
        double start = 0;
        double end = 0;
        QString text; // the words matched, as the transcript spells them
        bool soundsLike = false; // heard as words that sound like the query

        bool operator==(const Hit&) const = default;
    };

    // No leg at all (a leg without words is still a leg: it was listened
    // to and nothing was heard).
    bool isEmpty() const;
    int wordCount() const;
    // By leg number.
    const std::vector<Leg>& legs() const { return m_legs; }
    // Null when the leg is not there.
    const Leg* leg(int leg) const;
    // Replaces leg `leg`'s words (sorted by start here), adding the leg
    // when it is not there.
    void setWords(int leg, std::vector<Word> words);
    // Replaces leg `leg`'s alternatives, adding the leg as setWords() does.
    void setAlternatives(int leg, std::vector<Word> alternatives);

    // The transcript in `json`, or nullopt with *error naming the first
    // fault and where it is ("legs[0].words[3]: end 1.2 is before start
    // 1.5"). Unknown members are ignored, so that a recogniser's extra
    // fields (speaker labels, alternatives) do no harm.
    static std::optional<Transcript> fromJson(const QByteArray& json, QString* error);
    QByteArray toJson() const;

    // Where `query` is said: its words in a row on one leg, compared as
    // whole words with case folded and the punctuation around them ignored,
    // none more than PhraseGap after the one before (a longer silence
    // parts two phrases). A word of one token also matches through an
    // alternative that lies mostly over it: the hit then has the
    // alternative's times and text, and the word's index.
    // Hits in time order, legs merged; none for a query without words.
    //
    // Given `soundsLike` (the pronunciations of a query of one word), the
    // hits go on with the places heard as something that sounds like it:
    // a run of words and alternatives one after the other on a leg whose
    // phones together are within its allowance, the run's times its own,
    // its words from the one under its first to the one under its last.
    // They follow the hits above, in time order, none over one of those
    // or over a nearer sounding one.
    std::vector<Hit> search(const QString& query, const SoundsLike* soundsLike = nullptr) const;

    // The words of `text` as search compares them: case-folded, split at
    // anything but letters, digits, marks and apostrophes inside a word.
    static QStringList searchTokens(const QString& text);

    bool operator==(const Transcript&) const = default;

private:
    Leg& legFor(int leg);

    std::vector<Leg> m_legs; // by leg number
};
