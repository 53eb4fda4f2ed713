/*
 * Checks that an event appended at the time of the entry before it joins that entry's text after a
 * newline and logs one warning, while a later time starts a new entry.
 */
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
