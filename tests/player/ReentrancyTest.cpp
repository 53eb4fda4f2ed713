// A local file is read from the event loop a slice at a time: host calls
// from the reader's signals and timers land in the middle of it. No graph
// may be freed under its reader (a slot connected to the reader after the
// player still runs, and the reader goes only later) and no late signal may
// reach a lost item; AddressSanitizer sees the rest.

#include "PlayerFixture.h"

#include <QTimer>

#include "reader/QUrlReader.h"

using playertest::PlayerFixture;
using playertest::SignalLog;

namespace {

class Reentrancy : public PlayerFixture {
protected:
    // Runs `call` from inside the download: at the `block`-th progress
    // report, or from a timer that fires between blocks.
    void during(int block, std::function<void()> call, bool fromTimer = false)
    {
        auto count = std::make_shared<int>(0);
        auto fired = std::make_shared<bool>(false);
        QObject::connect(player.get(), &Player::downloading, player.get(), [this, count, fired, block, call, fromTimer](const QString&, const QString& s) {
            if (s != u"downloading" || *fired || ++*count < block)
                return;
            *fired = true;
            if (fromTimer)
                QTimer::singleShot(0, player.get(), call);
            else
                call();
        });
    }
};

} // namespace

TEST_F(Reentrancy, ClearInTheMiddleDropsTheRestOfTheDownload)
{
    auto server = serve(playertest::toByteArray(playertest::muLawRecording(30)));
    struct Row {
        const char* name;
        bool fromTimer;
        bool http;
    };
    for (const Row& row : {Row {"file, from a slot", false, false}, Row {"file, from a timer", true, false},
                           Row {"HTTP, from a slot", false, true}}) {
        SCOPED_TRACE(row.name);
        renew();
        SignalLog log(player.get());
        qsizetype reportsBefore = -1;
        QPointer<QUrlReader> reader;
        bool keptWhileRunning = false;
        during(
            3,
            [&] {
                reportsBefore = log.downloading.size();
                reader = QUrlReader::fromNode(item(0).graph()->node("reader"));
                player->clear();
                // Its reader is still on the stack: the graph outlives it.
                keptWhileRunning = !reader.isNull();
            },
            row.fromTimer);
        player->add(row.http ? server->url(QStringLiteral("/a.ogg")) : writeMuLaw("a.ogg", 30));
        ASSERT_TRUE(waitUntil([&] { return reportsBefore >= 0; }));
        // From a timer the reader is not on the stack.
        if (!row.fromTimer) {
            EXPECT_TRUE(keptWhileRunning);
        }
        // And it goes once the reader has returned.
        EXPECT_TRUE(waitUntil([&] { return reader.isNull(); }));
        EXPECT_TRUE(player->playlistUrls().isEmpty());
        EXPECT_EQ(player->findPlot("call"), nullptr);
        // Nothing after the clear: the remaining blocks, the completion.
        EXPECT_GE(reportsBefore, 3);
        settle(50);
        EXPECT_EQ(log.downloading.size(), reportsBefore);
    }
}

TEST_F(Reentrancy, GotoNextInTheMiddleDownloadsTheNextItemInstead)
{
    const QString a = writeMuLaw("a.ogg", 30), b = writeMuLaw("b.ogg", 12);
    player->add(a);
    ASSERT_TRUE(waitForDownload());
    player->add(b);
    player->stop();
    SignalLog log(player.get());
    during(12, [this] { player->gotoNext(); });
    player->gotoIndex(0); // a anew, left for b while it is read
    ASSERT_TRUE(waitForDownload());
    EXPECT_EQ(player->currentItem(), b);
    // b was read inside a's loop, and its completion is reported: the
    // abandoned download of a took its cancellation along.
    ASSERT_FALSE(log.downloading.isEmpty());
    EXPECT_EQ(log.downloading.last()[0].toString(), b);
    EXPECT_EQ(log.downloading.last()[1].toString(), "complete");
    EXPECT_EQ(log.downloadsWith("complete").size(), 1);
    EXPECT_TRUE(player->isActive());
    EXPECT_EQ(log.playing().last(), b);
    EXPECT_EQ(item(0).graph(), nullptr);
    EXPECT_EQ(item(0).percent, 0);
    EXPECT_EQ(item(1).percent, 100);
}

TEST_F(Reentrancy, StopRemoveOrRestartInTheMiddle)
{
    struct Row {
        const char* name;
        int block;
        std::function<void(Player*, const QString&)> call;
        bool listed;
        int completions;
    };
    const std::vector<Row> rows = {
        {"stop while playing", 12, [](Player* p, const QString&) { p->stop(); }, true, 0},
        {"remove while playing", 12, [](Player* p, const QString& u) { p->remove(u); }, false, 0},
        // Not yet playing: read anew, inside the first reading; only the
        // second one completes.
        {"restart while waiting", 3, [](Player* p, const QString& u) { p->gotoItem(u); }, true, 1},
    };
    // Longer than a turn of the event loop reads (up to 1 MiB): the timer
    // fires while the file is still being read.
    const QString a = writeMuLaw("a.ogg", 300);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        renew();
        SignalLog log(player.get());
        during(
            row.block, [&] { row.call(player.get(), a); }, true);
        player->add(a);
        ASSERT_TRUE(waitForDownload());
        EXPECT_EQ(player->playlistUrls().contains(a), row.listed);
        EXPECT_EQ(player->downloadingItem(), "");
        EXPECT_EQ(log.downloadsWith("complete").size(), row.completions);
        EXPECT_EQ(player->isActive(), row.completions > 0);
        settle(20);
    }
}

TEST_F(Reentrancy, PlayerDestroyedInTheMiddle)
{
    for (bool fromTimer : {false, true}) {
        SCOPED_TRACE(fromTimer);
        renew();
        QPointer<Player> watched(player.get());
        during(
            5, [this] { player.reset(); }, fromTimer);
        Player* p = player.get();
        p->add(writeMuLaw("a.ogg", 30));
        const QPointer<QUrlReader> reader = QUrlReader::fromNode(item(0).graph()->node("reader"));
        bool outlived = false;
        // Connected after the player: runs once the player's slot has
        // returned, inside the same signal, unless the reader is gone.
        QObject::connect(reader, &QUrlReader::downloadStatus, reader, [&] { outlived = outlived || !watched; });
        EXPECT_TRUE(waitUntil([&] { return watched.isNull(); }));
        if (!fromTimer) {
            EXPECT_TRUE(outlived);
        }
        EXPECT_TRUE(waitUntil([&] { return reader.isNull(); }));
        settle(20);
    }
}

TEST_F(Reentrancy, DestroyedFromTheCursorUpdateAtTheEnd)
{
    // The end of a complete item moves on through gotoNext(), which reads
    // the next item inside the cursor update.
    const QString a = writeMuLaw("a.ogg", 12), b = writeMuLaw("b.ogg", 12);
    player->add(a);
    ASSERT_TRUE(waitForDownload());
    player->add(b);
    QObject::connect(player.get(), &Player::downloading, player.get(), [this](const QString& u, const QString& s) {
        if (u.endsWith("b.ogg") && s == u"downloading")
            player.reset();
    });
    Player* p = player.get();
    emit p->wavDevice()->positionChanged(11990);
    ASSERT_EQ(player->currentItem(), b);
    const QPointer<QUrlReader> reader = QUrlReader::fromNode(item(1).graph()->node("reader"));
    bool outlived = false;
    // Runs after the player's slot, inside the same signal, unless the
    // reader went with the player.
    QObject::connect(reader, &QUrlReader::downloadStatus, reader, [&] { outlived = outlived || !player; });
    EXPECT_TRUE(waitUntil([this] { return !player; }));
    EXPECT_TRUE(outlived);
    EXPECT_TRUE(waitUntil([&] { return reader.isNull(); }));
}
