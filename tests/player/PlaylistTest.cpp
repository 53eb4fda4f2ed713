// The playlist as a value: its circle with one end position, and the
// positions erasing an item leaves behind.

#include "player/Playlist.h"

#include <gtest/gtest.h>

namespace {

// Takes one list from empty through two items, an erase and a refused repeat mode. end() is both
// the link that closes the circle and the answer when a lookup finds nothing, so the checks
// compare positions with it throughout.
TEST(Playlist, IsACircleWithOneEndPositionAndErasingFreesThePositionsOnAnItem)
{
    Playlist list;
    EXPECT_EQ(list.next(list.end()), list.end()) << "an empty list has only the end";
    const Playlist::Entry a = list.append(QStringLiteral("a"));
    const Playlist::Entry b = list.append(QStringLiteral("b"));
    EXPECT_EQ(list.next(a), b);
    EXPECT_EQ(list.next(b), list.end());
    EXPECT_EQ(list.next(list.end()), a);
    EXPECT_EQ(list.previous(a), list.end());
    EXPECT_EQ(list.last(), b);
    EXPECT_EQ(list.at(1), b);
    EXPECT_EQ(list.at(2), list.end());
    EXPECT_EQ(list.at(-1), list.end());
    EXPECT_EQ(list.find(QStringLiteral("b")), b);
    EXPECT_EQ(list.find(QStringLiteral("B")), list.end()) << "URLs compare exactly";

    list.setCurrent(b);
    list.setDownloading(b);
    b->failure = QStringLiteral("HTTP 404 Not Found");
    EXPECT_EQ(list.failureOf(QStringLiteral("b")), "HTTP 404 Not Found");
    // The current and the downloading position both rest on b here, so one erase has to release
    // both. The failure text goes with the item, and b is not used again.
    list.erase(b);
    EXPECT_FALSE(list.hasCurrent());
    EXPECT_FALSE(list.isDownloading());
    EXPECT_EQ(list.urls(), QStringList {"a"});
    EXPECT_EQ(list.failureOf(QStringLiteral("b")), "");

    list.setRepeatMode(Playlist::RepeatOne);
    // 7 is not taken as a mode: RepeatOne, set just before, stays.
    list.setRepeatMode(7);
    EXPECT_EQ(list.repeatMode(), Playlist::RepeatOne);
}

} // namespace
