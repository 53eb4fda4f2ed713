/*
 * Tests the lookup of a word's phones in a dictionary text of one pronunciation per line. Words
 * are found whatever their case, and numbered variants such as "receipt(2)" count as further
 * pronunciations of the plain word.
 */
#include "speech/Pronunciations.h"

#include <gtest/gtest.h>

namespace {

TEST(Pronunciations, LooksUpEveryPronunciationOfAWordAndNothingElse)
{
    // Not in order, as the model's own dictionary is not.
    const Pronunciations dictionary(QByteArrayLiteral("receipts R IH S IY T S\n"
                                                      "receipt R IH S IY T\n"
                                                      "one's W AH N Z\n"
                                                      "broken-line-without-phones\n"
                                                      "receipt(2)  R IY S IY T\n"
                                                      "rec R EH K"));
    // The plain entry comes before its variant, and the two spaces after "receipt(2)" make no
    // empty phone.
    const std::vector<QStringList> receipt { { "R", "IH", "S", "IY", "T" }, { "R", "IY", "S", "IY", "T" } };
    EXPECT_EQ(dictionary.of(QStringLiteral("Receipt")), receipt);
    EXPECT_EQ(dictionary.of(QStringLiteral("rec")), (std::vector<QStringList> { { "R", "EH", "K" } }));
    EXPECT_EQ(dictionary.of(QStringLiteral("one's")).size(), 1u);
    // The beginning of several entries, but no entry itself.
    EXPECT_TRUE(dictionary.of(QStringLiteral("re")).empty());
    EXPECT_TRUE(dictionary.of(QStringLiteral("broken-line-without-phones")).empty());
    EXPECT_TRUE(dictionary.of(QString()).empty());
    EXPECT_TRUE(Pronunciations(QByteArray()).isEmpty());
}

} // namespace
