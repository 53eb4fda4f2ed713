// The queue as the window drives it: failed items passed over in every
// repeat mode, the end of the list as the repeat mode says, and moves by
// next and previous that never lose the place.

#include "PlayerFixture.h"

using playertest::PlayerFixture;
using playertest::SignalLog;

namespace {

class Queue : public PlayerFixture {
protected:
    QString broken() const { return write("broken.ogg", {'n', 'o', 't', ' ', 'a', ' ', 'c', 'a', 'l', 'l'}); }
    QString missing() const { return tmp.path() + QStringLiteral("/missing.ogg"); }
    // The sound device says the item has been played to its end.
    void playToTheEnd() const { report(int(decoded() * 1000)); }
};

TEST_F(Queue, FailedItemsArePassedOverAndEachKeepsItsReason)
{
    const struct {
        Player::RepeatMode mode;
        const char* name;
    } modes[] = { { Player::StopAtEnd, "stop at the end" }, { Player::RepeatList, "repeat the list" },
                  { Player::RepeatOne, "repeat one" } };
    for (const auto& m : modes) {
        SCOPED_TRACE(m.name);
        renew();
        player->setSkipFailedItems(true);
        player->setRepeatMode(m.mode);
        const QString a = writeMuLaw("a.ogg", 3), b = writeMuLaw("b.ogg", 3);
        for (const QString& url : { a, broken(), missing(), b })
            player->add(url);
        ASSERT_TRUE(waitForDownload());
        ASSERT_TRUE(player->isActive());
        // Next, by key: past both failures to b.
        player->gotoNext();
        ASSERT_TRUE(waitUntil([&] { return player->currentItem() == b && player->isActive(); }))
            << player->currentItem().toStdString();
        EXPECT_EQ(player->failureOf(broken()), "not an Ogg recording");
        EXPECT_FALSE(player->failureOf(missing()).isEmpty());
        // And back, past the failures now known.
        player->gotoPrevious();
        ASSERT_TRUE(waitUntil([&] { return player->currentItem() == a && player->isActive(); }));
    }
}

TEST_F(Queue, AQueuePlaysItsGoodItemsInTurnAndStopsAtTheEnd)
{
    player->setSkipFailedItems(true);
    player->setRepeatMode(Player::StopAtEnd);
    const QString a = writeMuLaw("a.ogg", 3), b = writeMuLaw("b.ogg", 3);
    for (const QString& url : { a, broken(), missing(), b })
        player->add(url);
    ASSERT_TRUE(waitForDownload());
    SignalLog log(player.get());
    playToTheEnd();
    ASSERT_TRUE(waitUntil([&] { return player->currentItem() == b && player->isActive(); }));
    playToTheEnd();
    ASSERT_TRUE(waitUntil([&] { return !player->isActive(); }));
    EXPECT_EQ(player->currentItem(), b);
    QStringList tried;
    for (const QList<QVariant>& d : log.downloading)
        if (d[1].toString() == u"complete")
            tried << d[0].toString();
    EXPECT_EQ(tried, (QStringList { broken(), missing(), b })) << "each item tried once, in turn";
    EXPECT_EQ(log.playing(), (QStringList { "", b, "" })) << "a left, b played, b stopped at the end";
}

TEST_F(Queue, AtTheEndOfTheListNextLeavesThePlaceAlone)
{
    player->setRepeatMode(Player::StopAtEnd);
    const QString a = writeMuLaw("a.ogg", 20);
    player->add(a);
    ASSERT_TRUE(waitForDownload());
    player->seek(12);
    const int at = player->position();
    ASSERT_GE(at, 12000);
    player->gotoNext();
    EXPECT_EQ(player->currentItem(), a);
    EXPECT_TRUE(player->isActive());
    EXPECT_GE(player->position(), at) << "a list of one restarted";
    player->add(writeMuLaw("b.ogg", 3));
    player->gotoPrevious(); // before the first: nothing either
    EXPECT_EQ(player->currentItem(), a);
    EXPECT_GE(player->position(), at);
}

} // namespace
