// Recordings from the recording writer, fetched from a local file and over
// HTTP, decoded into the player's plots and played.

#include "PlayerFixture.h"

#include "plot/PlotPalette.h"

#include "plot/EventPlot.h"
#include "tests/audio/AudioTestSupport.h"

using rectest::samplesOf;
using playertest::muLaw;
using playertest::muLawDecoded;
using playertest::PlayerFixture;
using playertest::SignalLog;

namespace {

// Builds recordings with the recording writer, gives them to the player from a local file and from
// a test server, and compares the resulting plots and sound with the writer's own samples. Each
// Kind pairs a builder with the channels and events expected of it, and the parameterized test
// takes one Kind together with the way it is fetched. It waits for the completion report before
// looking at plots, range and playback. A separate test sends two legs through SDL's disk driver
// and compares the raw output frame by frame.
struct Kind {
    const char* name;
    std::function<void(rec::RecordingWriter&)> build;
    int voiceStreams; // streams whose first channel is a leg, in order
    int channels;     // of the sound output; 0 for none
    bool events;
};

const std::vector<int16_t> sine(double f, double s = 12)
{
    return rec::SignalGenerator::sine(f, s);
}

// The list is a function-local static, so it is built on the first call and ready whenever the
// suite's instantiation asks for it. Voice kinds last 12 seconds, just past the ten the player
// waits for by default.
const std::vector<Kind>& kinds()
{
    static const std::vector<Kind> k = {
        {"OneMuLawLeg", [](rec::RecordingWriter& w) { w.add(muLaw(12)); }, 1, 1, false},
        {"TwoMuLawLegs",
         [](rec::RecordingWriter& w) {
             // Different tones for the two legs, so that swapped legs would not compare equal.
             w.add(muLaw(12, 300));
             w.add(muLaw(12, 900));
         },
         2, 2, false},
        {"SpeexWithStatusAndCdr",
         [](rec::RecordingWriter& w) {
             w.add(rec::SpeexStreamEncoder().encode(sine(500)));
             w.add(rec::EventStreamEncoder::status({{1.0, u"Ringing"}, {4.5, u"Connected"}, {11.0, u"Hangup"}}));
             w.add(rec::EventStreamEncoder::cdr({"caller=100;", "callee=200;"}));
         },
         1, 1, true},
        {"FlacMono", [](rec::RecordingWriter& w) { w.add(rec::FlacStreamEncoder().encode({sine(500)})); }, 1, 1, false},
        {"FlacStereo",
         [](rec::RecordingWriter& w) { w.add(rec::FlacStreamEncoder().encode({sine(300), sine(800)})); }, 1, 2,
         false},
        {"NoVoiceStream",
         [](rec::RecordingWriter& w) {
             w.add(rec::EventStreamEncoder::status({{1.0, u"Ringing"}}));
             w.add(rec::EventStreamEncoder::cdr({"caller=100;"}));
         },
         0, 0, true},
    };
    return k;
}

// The leg must be below the kind's channel count. Leg 1 of TwoMuLawLegs is stream 1, as that
// stream is mu-law too; leg 1 of FlacStereo is channel 1 of stream 0. With Speex, stream 1 holds
// status events, so stream 0 is taken.
std::vector<int16_t> expectedLeg(const rec::RecordingWriter& w, int leg)
{
    // Two legs come from two streams, or from the two channels of one.
    const rec::EncodedStream& s = w.stream(w.streamCount() > 1 && w.stream(1).kind == "ulaw" ? leg : 0);
    // Mu-law loses precision, so the samples to expect are the encoded bytes decoded again, not
    // the tone that went in.
    if (s.kind == "ulaw")
        return muLawDecoded(s);
    return s.pcm[s.pcm.size() > 1 ? leg : 0];
}

class EndToEnd : public PlayerFixture, public ::testing::WithParamInterface<std::tuple<Kind, bool>> {};

} // namespace

TEST_P(EndToEnd, DecodesPlotsAndPlays)
{
    const Kind& kind = std::get<0>(GetParam());
    const bool http = std::get<1>(GetParam());
    rec::RecordingWriter writer;
    kind.build(writer);
    const std::vector<uint8_t> bytes = writer.bytes();

    // Connected before the item is added, so that the first reports of the download are caught as
    // well.
    SignalLog log(player.get());
    // Declared outside the branch, because the server has to live until the player has been
    // dropped at the end.
    std::unique_ptr<TestServer> server;
    QString url;
    if (http) {
        server = serve(playertest::toByteArray(bytes));
        url = server->url(QStringLiteral("/rec.ogg"));
    } else {
        url = write(QStringLiteral("rec.ogg"), bytes);
    }
    player->add(url);
    ASSERT_TRUE(waitUntil([&] { return log.downloadsWith("complete").size() == 1; })) << log.downloads().join(", ").toStdString();

    const QStringList downloads = log.downloads();
    // Completion is reported with percent 0, while the item itself keeps the 100 it reached.
    EXPECT_EQ(downloads.last(), "complete 0");
    EXPECT_EQ(downloads.filter("downloading").last(), "downloading 100");
    EXPECT_EQ(item(0).percent, 100);
    EXPECT_EQ(player->downloadingItem(), "");

    // Legs.
    for (int leg = 0; leg < 2; ++leg) {
        LinearPlot* p = plot(leg ? "call2" : "call");
        if (leg >= kind.channels) {
            EXPECT_EQ(p, nullptr);
            continue;
        }
        ASSERT_NE(p, nullptr);
        const std::vector<int16_t> want = expectedLeg(writer, leg);
        // Speex does not give back the samples it was fed, so only their number is compared; the
        // other codecs must match sample for sample.
        if (writer.stream(0).kind == "speex")
            EXPECT_EQ(samplesOf(p->store().get()).size(), want.size());
        else
            EXPECT_EQ(samplesOf(p->store().get()), want);
        EXPECT_EQ(p->colour(), leg ? PlotPalette::light().secondLeg : QColor("green"));
        EXPECT_EQ(p->scale(), kind.channels == 2 ? 0.5 : 1.0);
        EXPECT_EQ(p->offset(), kind.channels == 2 ? (leg ? 15000.0 : -15000.0) : 0.0);
    }

    const fg::Graph* graph = item(0).graph();
    ASSERT_NE(graph, nullptr);
    if (kind.events) {
        auto* status = dynamic_cast<EventPlot*>(player->findPlot(QStringLiteral("status")));
        ASSERT_NE(status, nullptr);
        EXPECT_EQ(status->events().at(0).text, "Ringing");
        EXPECT_NE(graph->node("cdr"), nullptr);
        // With events the vertical range reaches 14107 below the lowest 16-bit sample, down to
        // -46875.
        EXPECT_EQ(player->fromRange(), -32768.0 - 14107.0);
    }
    // Nothing reads the call detail record.
    EXPECT_EQ(player->currentCdr(), "");

    if (kind.channels) {
        // Started by itself once more than ten seconds were decoded.
        EXPECT_EQ(log.playing(), QStringList {url});
        EXPECT_TRUE(player->isActive());
        ASSERT_NE(delegate(), nullptr);
        EXPECT_EQ(delegate()->channels(), kind.channels);
        EXPECT_EQ(player->maxDomain(), decoded());
        EXPECT_FALSE(log.downloadsWith("buffering").isEmpty());
    } else {
        EXPECT_TRUE(log.playing().isEmpty());
        EXPECT_FALSE(player->isActive());
        EXPECT_TRUE(log.downloadsWith("buffering").isEmpty());
        // Without a voice stream an explicit play still announces the item, but the player does
        // not become active, and a cursor update then sends no play time.
        player->play();
        EXPECT_EQ(log.playing(), QStringList {url});
        EXPECT_FALSE(player->isActive());
        player->updateCursor(500);
        EXPECT_EQ(log.playTime.size(), 0);
    }
    dropPlayer(); // before the server
}

// Six kinds times two ways of fetching give twelve tests, with names such as FlacStereoOverHttp.
INSTANTIATE_TEST_SUITE_P(Recordings, EndToEnd, ::testing::Combine(::testing::ValuesIn(kinds()), ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "OverHttp" : "FromFile");
                         });

// The sound itself: the two legs interleaved, left and right.
TEST_F(PlayerFixture, TwoLegsPlayAsStereo)
{
    const QString out = tmp.path() + QStringLiteral("/sound.raw");
    player.reset();
    audiotest::useDriver("disk", out, "1");
    // Runs on every way out of the test, a failed ASSERT included. It holds a reference to the
    // pointer, so it destroys the player made below, and does so before the driver changes back.
    struct Restore {
        std::unique_ptr<Player>& p;
        ~Restore()
        {
            p.reset();
            audiotest::useDriver("dummy");
        }
    } restore {player};
    player = std::make_unique<Player>();

    rec::RecordingWriter writer;
    const size_t left = writer.add(muLaw(3, 300));
    const size_t right = writer.add(rec::ULawStreamEncoder().encode(rec::SignalGenerator::noise(3, 8000)));
    player->setMinPlayLength(60);
    player->add(write(QStringLiteral("legs.ogg"), writer.bytes()));
    ASSERT_TRUE(waitForDownload());
    // Shorter than required, but complete: it plays.
    ASSERT_TRUE(player->isActive());

    const std::vector<int16_t> l = muLawDecoded(writer.stream(left));
    const std::vector<int16_t> r = muLawDecoded(writer.stream(right));
    // SDL may write a few silent buffers while the stream opens paused.
    const size_t lead = 16 * 1024;
    // A frame is two 16-bit samples, hence 4 bytes. With 24000 samples per leg the file must reach
    // (24000 + 16384) * 4 = 161536 bytes.
    const qint64 bytes = qint64(l.size() + lead) * 4;
    // At the end the call plays again from the start, and the disk driver
    // starts its file anew: the first pass is taken as the stream closes.
    std::vector<short> sound;
    QObject::connect(player.get(), &Player::nowPlaying, player.get(), [&](const QString& url) {
        // An empty url tells that playback has ended. The second condition keeps the first pass
        // from being overwritten by a later one.
        if (url.isEmpty() && sound.empty())
            sound = audiotest::readSamples(out);
    });
    ASSERT_TRUE(waitUntil([&] { return !sound.empty() || QFileInfo(out).size() >= bytes; }, 20000));
    player->stop();
    if (sound.empty())
        sound = audiotest::readSamples(out);
    // Skips silence by whole buffers of 1024 frames, looking at the first frame of each: three
    // silent buffers give a start of 3072. The lead bounds the search.
    size_t start = 0;
    while (start < lead && 2 * start + 1 < sound.size() && sound[2 * start] == 0 && sound[2 * start + 1] == 0)
        start += 1024;
    // The first pass may end as soon as the call has been handed out.
    ASSERT_GE(sound.size(), (start + l.size()) * 2);
    // Counted rather than asserted one by one, so a shift gives one message with a number instead
    // of thousands.
    size_t mismatches = 0;
    for (size_t i = 0; i < l.size(); ++i)
        mismatches += sound[2 * (start + i)] != l[i] || sound[2 * (start + i) + 1] != r[i];
    EXPECT_EQ(mismatches, 0u) << "from frame " << start;
}
