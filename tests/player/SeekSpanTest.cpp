// A seek far past what has arrived is served by a transfer from the page
// before the target, beside the main download: the legs are held in spans
// that join once the download reaches the seek point, and the whole call
// ends up exactly as a download from the start gives it.

#include "PlayerFixture.h"


using namespace playertest;

namespace {

// Ranges and plain GETs alike dripped `piece` bytes a millisecond.
std::unique_ptr<TestServer> rangeServer(const QByteArray& body, int piece)
{
    return archiveServer(body, true, piece, true);
}

struct Call {
    std::vector<int16_t> legs[2];
    std::vector<uint8_t> bytes;
};

// Two legs of noise (any misplaced sample shows) and an event every 30 s,
// and the legs as a decoding from the start gives them.
Call twoLegCall(double seconds, bool speex)
{
    Call c;
    const auto leg = [&](uint32_t seed) {
        std::vector<int16_t> pcm = rec::SignalGenerator::noise(seconds, 8000, seed);
        return speex ? rec::SpeexStreamEncoder().encode(std::move(pcm)) : rec::ULawStreamEncoder().encode(std::move(pcm));
    };
    std::vector<rec::StatusEvent> events;
    for (int t = 15; t < seconds; t += 30)
        events.push_back({double(t), u"Mark " + std::u16string(std::u16string::size_type(1), char16_t(u'A' + t / 30 % 26))});
    rec::RecordingWriter w;
    w.add(leg(7));
    w.add(leg(11));
    w.add(rec::EventStreamEncoder::status(events));
    c.bytes = w.bytes();
    rectest::RecordingDecoder whole;
    whole.run(c.bytes);
    for (int l = 0; l < 2; ++l)
        c.legs[l] = rectest::samplesOf(whole.leg(l));
    return c;
}

// The first mismatch of a leg against its source, or -1.
int64_t firstMismatch(const PcmStore& leg, const std::vector<int16_t>& source)
{
    const uint64_t n = std::min<uint64_t>(leg.sampleCount(), source.size());
    for (uint64_t i = 0; i < n; ++i)
        if (leg.sampleAt(i) != source[i])
            return int64_t(i);
    return leg.sampleCount() == source.size() ? -1 : int64_t(n);
}

} // namespace

TEST_F(PlayerFixture, ASeekFarPastTheDownloadPlaysThereAndTheSpansJoinIntoTheWholeCall)
{
    constexpr double seconds = 300;
    const Call muLaw = twoLegCall(seconds, false);
    const Call speex = twoLegCall(seconds, true);
    const struct {
        const char* name;
        bool local;
        int second; // a second seek once the first plays, or 0
        const Call& call;
    } rows[] = {
        { "a local file", true, 0, muLaw },
        { "a server that serves ranges", false, 0, muLaw },
        // The first seek's transfer stops where it stands, the second one
        // runs into the first's audio, and a filler takes up the rest.
        { "a second seek into the hole before the first", false, 100, muLaw },
        // The decoder starts a second before the origin: settled there.
        { "Speex from a server", false, 0, speex },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const Call& call = row.call;
        renew();
        SignalLog log(player.get());
        // About 1 MB/s: the main download needs over 3 s to reach the target.
        const std::unique_ptr<TestServer> server = rangeServer(toByteArray(call.bytes), 1000);
        const QString url = row.local ? write(QStringLiteral("long.ogg"), call.bytes) : server->url(QStringLiteral("/long.ogg"));
        player->add(url);
        player->seek(200);
        ASSERT_TRUE(waitUntil([&] { return player->isActive() && player->position() >= 200000; }, 5000))
            << "position " << player->position();
        const Recording& r = *player->recording();
        if (!row.local) {
            EXPECT_LT(r.leg(0)->heldEnd(0), 200u * 8000) << "the download from the start got there first";
            EXPECT_GE(server->requests.size(), 3) << "a transfer from the seek point, after the bisection";
        }
        // Where it plays, the audio is the call's own.
        EXPECT_EQ(r.leg(0)->sampleAt(201 * 8000), call.legs[0][201 * 8000]);
        if (row.second) {
            player->seek(row.second);
            ASSERT_TRUE(waitUntil([&] { return player->position() >= row.second * 1000 && player->position() < 200000; }, 5000))
                << "position " << player->position();
            EXPECT_LT(r.leg(0)->heldEnd(0), uint64_t(row.second) * 8000);
        }
        ASSERT_TRUE(waitUntil([&] { return player->downloadingItem().isEmpty(); }, 60000));
        ASSERT_EQ(r.legCount(), 2);
        for (int l = 0; l < 2; ++l) {
            EXPECT_TRUE(r.leg(l)->whole()) << "leg " << l;
            EXPECT_EQ(firstMismatch(*r.leg(l), call.legs[l]), -1) << "leg " << l;
        }
        // Each event once, in time order, whichever transfer read it.
        ASSERT_EQ(r.events().size(), 10);
        for (qsizetype i = 0; i < r.events().size(); ++i)
            EXPECT_EQ(r.events().at(i).time, 15 + 30 * double(i));
        EXPECT_EQ(log.downloadsWith(QStringLiteral("complete")).size(), 1);
        EXPECT_TRUE(r.isComplete());
    }
}

// stop() abandons the download, and with it the transfer a seek started:
// nothing more arrives.
TEST_F(PlayerFixture, StopEndsTheTransferOfASeekToo)
{
    const Call call = twoLegCall(300, false);
    const std::unique_ptr<TestServer> server = rangeServer(toByteArray(call.bytes), 200);
    player->add(server->url(QStringLiteral("/long.ogg")));
    player->seek(200);
    ASSERT_TRUE(waitUntil([&] { return player->isActive() && player->position() >= 200000; }, 5000));
    const std::shared_ptr<Recording> r = player->recording();
    player->stop();
    settle(200);
    const uint64_t held = r->leg(0)->revision();
    settle(500);
    EXPECT_EQ(r->leg(0)->revision(), held) << "audio still arrives after stop()";
}
