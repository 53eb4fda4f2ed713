#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// Whether phones a recogniser heard sound like a word: the fewest phone
// edits (a phone put in, left out or heard as another) from them to one of
// the word's pronunciations, allowed up to a share of the word's length,
// the first and the last phone the pronunciation's own.
// A short word is never matched by sound: "cat" is one phone from "cap"
// and "bat", and even its homophones flood a search ("to" for "two").
//
// Phones are a recogniser dictionary's symbols ("IH N V OY S"), compared
// as written; the pronunciations and the heard phones must come from one
// dictionary.
//
// A value type, no thread of its own.
class SoundsLike {
public:
    // A pronunciation of fewer phones matches nothing.
    static constexpr int MinPhones = 5;
    static constexpr double EditShare = 0.2;

    SoundsLike() = default;
    explicit SoundsLike(std::vector<QStringList> pronunciations, double editShare = EditShare,
                        int minPhones = MinPhones);

    // No pronunciation long enough.
    bool isEmpty() const { return m_pronunciations.empty(); }
    // The most phones a match can have: more can never come within the
    // allowance.
    int longestMatch() const { return m_longest; }
    // Whether a match may begin with `phone` (a match begins as one of the
    // pronunciations does).
    bool beginsWith(QStringView phone) const;
    // The edits from `phones` to the nearest pronunciation, or nullopt when
    // none is within its allowance.
    std::optional<int> distance(const QStringList& phones) const;

private:
    struct Pronunciation {
        QStringList phones;
        int allowed = 0; // edits
    };
    std::vector<Pronunciation> m_pronunciations;
    int m_longest = 0;
};
