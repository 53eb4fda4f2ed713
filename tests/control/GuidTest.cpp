/*
 * Checks that a Guid survives the trip from text to value and back, that only the braced form is
 * parsed, and that equality and hashing agree. Parsing gives an optional, so a failure stays
 * distinct from the valid all-zero value.
 */
#include "control/com/Guid.h"

#include <QSet>

#include <gtest/gtest.h>

TEST(Guid, ParsesEitherCaseAndFormatsUpperCase)
{
    const auto guid = Guid::fromString(u"{cb5bdc81-93c1-11CF-8f20-00805f2cd064}");
    ASSERT_TRUE(guid);
    EXPECT_EQ(guid->data1, 0xCB5BDC81u);
    EXPECT_EQ(guid->data2, 0x93C1u);
    EXPECT_EQ(guid->data3, 0x11CFu);
    // The last sixteen digits fill data4 byte by byte in written order: "8f20" gives 0x8F and
    // 0x20, and the final "64" is element 7.
    EXPECT_EQ(guid->data4[0], 0x8F);
    EXPECT_EQ(guid->data4[7], 0x64);
    EXPECT_EQ(guid->toString(), QStringLiteral("{CB5BDC81-93C1-11CF-8F20-00805F2CD064}"));
    EXPECT_EQ(Guid::fromString(guid->toString()), guid);
}

TEST(Guid, KeepsLeadingZerosAndTheNullValue)
{
    const Guid small { 0x1, 0x2, 0x3, { 0, 0, 0, 0, 0, 0, 0, 0x4 } };
    // Each field is padded to its full width; without the zeros the text could not be parsed
    // again.
    EXPECT_EQ(small.toString(), QStringLiteral("{00000001-0002-0003-0000-000000000004}"));
    EXPECT_EQ(Guid::fromString(small.toString()), small);

    const auto null = Guid::fromString(u"{00000000-0000-0000-0000-000000000000}");
    // This tests the optional, not the value: parsing succeeded and the result is null.
    ASSERT_TRUE(null);
    EXPECT_TRUE(null->isNull());
    EXPECT_FALSE(small.isNull());
}

TEST(Guid, RejectsAnythingButTheBracedForm)
{
    // Several entries have the right length of 38 characters, so a length check alone would let
    // them through. The "+" stands for number parsers that accept a sign.
    const char16_t* bad[] = {
        u"",
        u"CB5BDC81-93C1-11CF-8F20-00805F2CD064",     // no braces
        u"{CB5BDC81-93C1-11CF-8F20-00805F2CD064",    // no closing brace
        u"{CB5BDC81-93C1-11CF-8F20-00805F2CD0641}",  // one digit too many
        u"{CB5BDC8-193C1-11CF-8F20-00805F2CD064}",   // dash out of place
        u"{CB5BDC81-93C1-11CF-8F2000805F2CD06-4}",   // dash out of place
        u"{CB5BDC81-93C1-11CF-8F20-00805F2CD06G}",   // not hex
        u"{CB5BDC81 93C1 11CF 8F20 00805F2CD064}",
        u"{+B5BDC81-93C1-11CF-8F20-00805F2CD064}",
    };
    for (const char16_t* text : bad)
        EXPECT_FALSE(Guid::fromString(QStringView(text))) << QString::fromUtf16(text).toStdString();
}

TEST(Guid, EqualValuesHashAlike)
{
    const Guid a = *Guid::fromString(u"{CB5BDC81-93C1-11CF-8F20-00805F2CD064}");
    const Guid b = *Guid::fromString(u"{cb5bdc81-93c1-11cf-8f20-00805f2cd064}");
    Guid c = a;
    // Flipping the lowest bit turns the last byte from 0x64 into 0x65, the smallest possible
    // difference.
    c.data4[7] ^= 1;
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    EXPECT_EQ(qHash(a), qHash(b));
    // b duplicates a, so the set keeps two values; this works only if equal values hash alike.
    EXPECT_EQ(QSet<Guid>({ a, b, c }).size(), 2);
}
