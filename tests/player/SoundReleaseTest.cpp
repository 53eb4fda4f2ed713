// Leaving the playing item, however it happens, closes the sound stream and
// drops its delegate, and the item's audio goes with it: a stream left open
// read the waveform of an item the player had thrown away.

#include "PlayerFixture.h"

#include <functional>
#include <memory>

using playertest::PlayerFixture;

namespace {

class SoundRelease : public PlayerFixture {
};

} // namespace

TEST_F(SoundRelease, EveryWayOffThePlayingItemClosesTheSoundAndLetsItsAudioGo)
{
    struct Row {
        const char* name;
        std::function<void(Player*, const QString& playing, const QString& other)> call;
        bool audioKept;
    };
    const Row rows[] = {
        {"clear", [](Player* p, const QString&, const QString&) { p->clear(); }, false},
        {"remove", [](Player* p, const QString& playing, const QString&) { p->remove(playing); }, false},
        {"gotoNext", [](Player* p, const QString&, const QString&) { p->gotoNext(); }, false},
        {"gotoItem", [](Player* p, const QString&, const QString& other) { p->gotoItem(other); }, false},
        {"playSegment of another", [](Player* p, const QString&, const QString& other) { p->playSegment(other, 1, 2); }, false},
        // Stopping keeps the item, and its audio for the next play.
        {"stop", [](Player* p, const QString&, const QString&) { p->stop(); }, true},
    };
    const QString a = writeMuLaw("a.ogg", 12), b = writeMuLaw("b.ogg", 12);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        renew();
        player->add(a);
        player->add(b);
        ASSERT_TRUE(waitForDownload());
        ASSERT_TRUE(player->isActive());
        ASSERT_NE(player->wavDevice()->delegate(), nullptr);
        std::weak_ptr<PcmStore> leg = player->recording()->leg(0);

        row.call(player.get(), a, b);
        EXPECT_EQ(player->wavDevice()->delegate(), nullptr);
        EXPECT_EQ(player->dataDelegate(), nullptr);
        EXPECT_FALSE(player->wavDevice()->isRunning());
        // What holds the audio past the call (a reader on its way out) lets
        // go from the event loop.
        settle(20);
        EXPECT_EQ(leg.expired(), !row.audioKept);
    }
}
