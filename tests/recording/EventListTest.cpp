#include "recording/EventList.h"

#include "tests/WarningLog.h"

#include <gtest/gtest.h>

TEST(EventList, AnEventAtTheSameTimeIsMergedWithOneWarning)
{
    EventList events;
    testsupport::WarningLog warnings;
    events.append(1.5, QStringLiteral("ringing"));
    events.append(1.5, QStringLiteral("answered"));
    events.append(2.0, QStringLiteral("hold"));

    ASSERT_EQ(events.size(), 2);
    EXPECT_EQ(events.at(0).time, 1.5);
    EXPECT_EQ(events.at(0).text, QStringLiteral("ringing\nanswered"));
    EXPECT_EQ(events.at(1).text, QStringLiteral("hold"));
    EXPECT_EQ(warnings.lines, QStringList {QStringLiteral("Appending event data with same timestamp")});
}

// Two transfers of one recording read the pages where they meet twice, and
// the later one's events come first: merged, each goes in its place once.
TEST(EventList, MergedEventsGoInTimeOrderAndEachOnce)
{
    EventList list;
    EXPECT_TRUE(list.merge(300, QStringLiteral("Hold")));
    EXPECT_TRUE(list.merge(10, QStringLiteral("Ringing")));
    EXPECT_TRUE(list.merge(300, QStringLiteral("Music")));
    EXPECT_FALSE(list.merge(300, QStringLiteral("Hold")));
    EXPECT_FALSE(list.merge(10, QStringLiteral("Ringing")));
    EXPECT_TRUE(list.merge(20, QStringLiteral("Connected")));
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list.at(0).text, QStringLiteral("Ringing"));
    EXPECT_EQ(list.at(1).text, QStringLiteral("Connected"));
    EXPECT_EQ(list.at(2).text, QStringLiteral("Hold\nMusic"));
}
