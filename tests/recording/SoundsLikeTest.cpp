/*
 * Tests how SoundsLike measures the distance in phones between a query and what was heard, and
 * when it gives no distance at all. Pronunciations go in as lists of phones cut from spaced text.
 * The expected values fix the limit at a fifth of the query's phones, rounded down, with further
 * refusals for short queries and for a differing first or last phone.
 */
#include "recording/SoundsLike.h"

#include <gtest/gtest.h>

namespace {

QStringList phones(const char* text)
{
    return QString::fromUtf8(text).split(u' ', Qt::SkipEmptyParts);
}

TEST(SoundsLike, FindsNearPhonesWithinTheQuerysShareOnly)
{
    const struct {
        const char* query; // one pronunciation
        const char* heard;
        std::optional<int> edits;
        const char* why;
    } cases[] = {
        { "S AH B S K R IH P SH AH N", "S AH B S K R IH P SH AH N", 0, "the same phones" },
        { "S AH B S K R IH P SH AH N", "S AH B S K R IH P T S SH AH N", 2, "two put in, within a fifth of 11" },
        { "S AH B S K R IH P SH AH N", "S AH P S K R IH P SH IH N", 2, "two heard as others" },
        { "S AH B S K R IH P SH AH N", "D IH S K R IH P SH AH N", std::nullopt, "\"description\": three away" },
        { "W AO R AH N T IY", "W AO R N T IY", 1, "one left out of 7" },
        { "W AO R AH N T IY", "W EH R AH N T", std::nullopt, "\"where aunt\": two of 7 is past a fifth" },
        { "K AE N S AH L", "K AE N S AH L D", std::nullopt, "\"cancelled\": a word ends as heard" },
        { "R IH F AH N D", "IH F AH N D", std::nullopt, "\"if and\": a word begins as heard" },
        { "R IH S IY T", "R IH P IY T", 1, "\"repeat\": five phones may be one away" },
        { "K AE T", "K AE P", std::nullopt, "a short word is never loose" },
        { "T UW", "T UW", std::nullopt, "a short word sounds like nothing, not even its homophone" },
        { "IH N V OY S", "IH N V AY T", std::nullopt, "\"invite\" for \"invoice\": too far" },
    };
    for (const auto& c : cases) {
        // Eleven phones allow two edits, seven allow one. The limit is not enough by itself: "K AE
        // N S AH L D" is one edit from a query of six phones and is still refused, for its end.
        const SoundsLike like({ phones(c.query) });
        EXPECT_EQ(like.distance(phones(c.heard)), c.edits) << c.query << " / " << c.heard << ": " << c.why;
    }
}

TEST(SoundsLike, TakesTheNearestPronunciationAndNoneForNone)
{
    // What is heard below is one edit from the first pronunciation and none from the second, so
    // the nearest gives 0.
    const SoundsLike receipt({ phones("R IH S IY T"), phones("R IY S IY T") });
    EXPECT_EQ(receipt.distance(phones("R IY S IY T")), 0);
    EXPECT_EQ(receipt.longestMatch(), 6); // a fifth of five phones: one more at most
    const SoundsLike nothing(std::vector<QStringList> {});
    EXPECT_TRUE(nothing.isEmpty());
    EXPECT_EQ(nothing.distance(phones("R IY S IY T")), std::nullopt);
    // Nothing heard against no pronunciation must not pass as a perfect match of 0.
    EXPECT_EQ(nothing.distance({}), std::nullopt);
}

} // namespace
