#include "SoundsLike.h"

#include <algorithm>
#include <cmath>

namespace {

int edits(const QStringList& a, const QStringList& b)
{
    std::vector<int> previous(size_t(b.size()) + 1);
    std::vector<int> current(previous.size());
    for (size_t j = 0; j < previous.size(); ++j)
        previous[j] = int(j);
    for (qsizetype i = 1; i <= a.size(); ++i) {
        current[0] = int(i);
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const int replace = previous[size_t(j - 1)] + (a.at(i - 1) == b.at(j - 1) ? 0 : 1);
            current[size_t(j)] = std::min({ previous[size_t(j)] + 1, current[size_t(j - 1)] + 1, replace });
        }
        std::swap(previous, current);
    }
    return previous.back();
}

} // namespace

SoundsLike::SoundsLike(std::vector<QStringList> pronunciations, double editShare, int minPhones)
{
    for (QStringList& p : pronunciations) {
        if (p.size() < minPhones)
            continue;
        // A hair under a whole edit counts as one: 0.2 of 5 phones allows
        // one, not none for the rounding of 0.2 * 5.
        const int allowed = int(std::floor(editShare * double(p.size()) + 1e-9));
        m_longest = std::max(m_longest, int(p.size()) + allowed);
        m_pronunciations.push_back({ std::move(p), allowed });
    }
}

bool SoundsLike::beginsWith(QStringView phone) const
{
    return std::any_of(m_pronunciations.begin(), m_pronunciations.end(),
                       [phone](const Pronunciation& p) { return p.phones.front() == phone; });
}

std::optional<int> SoundsLike::distance(const QStringList& phones) const
{
    std::optional<int> best;
    if (phones.isEmpty())
        return best;
    for (const Pronunciation& p : m_pronunciations) {
        // The lengths alone rule out a match too far apart.
        if (std::abs(int(phones.size()) - int(p.phones.size())) > p.allowed)
            continue;
        // The edits are inside: a word begins and ends as it is heard to.
        // Without this "cancelled" sounds like "cancel", and "if and" like
        // "refund".
        if (phones.front() != p.phones.front() || phones.back() != p.phones.back())
            continue;
        const int d = edits(phones, p.phones);
        if (d <= p.allowed && (!best || d < *best))
            best = d;
    }
    return best;
}
