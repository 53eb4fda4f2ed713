// The assembly of a download graph from the announced streams, the pin
// error report, and what the download manager hands the reader.

#include "PlayerFixture.h"

#include "player/DownloadGraphWatch.h"
#include "player/ItemDownload.h"
#include "plot/EventPlot.h"
#include "reader/QUrlReader.h"
#include "tests/audio/AudioTestSupport.h"

using dectest::samplesOf;
using playertest::muLaw;
using playertest::muLawDecoded;
using playertest::PlayerFixture;

namespace {

// An output pin that exists to announce a media type. It carries no data; the type's name is what
// the watch is tested on.
class TypedPin : public fg::Pin {
public:
    TypedPin(fg::FilterNode* node, const std::string& type)
        : Pin("out", node, fg::PinDirection::Output, fg::PinState::WaitSampleIn)
        , type_ {type, 4, 0, 0}
    {
    }
    const fg::MediaType& mediaType() const override { return type_; }

private:
    fg::MediaType type_;
};

// A graph of one recording as a download builds it, without the reader:
// the bytes go into "ogg" block by block, a pass after each.
struct Assembly {
    explicit Assembly(Player* player)
        : item(QStringLiteral("test"))
        , watch(player, &item)
    {
        // The source node is called "reader", which is why that name stands beside "ogg" in the
        // expected node lists. Both nodes were created by their member initialisers before this
        // body runs. The watch is set last, once the fixed part of the graph is in place.
        graph.addNode(source);
        graph.addNode(ogg);
        graph.connect(source->out, ogg->input(), false);
        graph.watch = &watch;
    }
    // Unhooks the watch before any member is destroyed, so that taking the graph down cannot call
    // into it.
    ~Assembly() { graph.watch = nullptr; }

    std::vector<std::string> nodeNames() const
    {
        std::vector<std::string> names;
        for (const auto& [name, node] : graph.nodes())
            names.push_back(name);
        return names;
    }
    void run(const std::vector<uint8_t>& bytes)
    {
        // The last block may be shorter: 20000 bytes go in as 8192, 8192 and 3616. The pass after
        // each block lets the splitter consume its sample and free it for the next push, whose
        // result is not checked here.
        for (size_t off = 0; off < bytes.size(); off += 8192) {
            source->push(bytes.data() + off, std::min<size_t>(8192, bytes.size() - off));
            graph.process();
        }
        // The end is marked after the last block and needs a pass of its own to travel down the
        // graph. With empty input this is the sole pass.
        source->out->setState(fg::PinState::EndOfData);
        graph.process();
    }

    // The order of these members matters. The watch is given the address of item, so item comes
    // first; the graph is declared after the watch and is therefore destroyed before it.
    PlaylistItem item;
    DownloadGraphWatch watch;
    fg::Graph graph {"test"};
    dectest::ByteSource* source = new dectest::ByteSource;
    fg::OggSplitter* ogg = new fg::OggSplitter("ogg");
};

} // namespace

TEST_F(PlayerFixture, EachMediaTypeGetsItsNodeAndItsAnswer)
{
    struct Row {
        const char* type;
        bool taken;
        std::vector<std::string> added;
    };
    // These are the nodes present right after the announcement, before any data has run. Mu-law
    // gets its transcoder and queue at once, while FLAC and Speex get just the decoder; their
    // queues appear in the next test, where real streams are decoded.
    const std::vector<Row> rows = {
        {"application/flac", true, {"FLACDecode"}},
        {"application/speex", true, {"speexdec"}},
        {"application/ulaw", true, {"queue", "ulaw2linear"}},
        {"audio/linear", true, {"queue"}},
        {"application/x-zev-status", true, {"status"}},
        // Connected, although the answer says otherwise.
        {"application/x-zev-cdr", false, {"cdr"}},
        {"application/", false, {}},
        {"application/vorbis", false, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.type);
        // A new player and graph for each row, so that no plot or node name is already taken by
        // the row before.
        Player p;
        Assembly a(&p);
        auto* pin = new TypedPin(a.ogg, row.type);
        EXPECT_EQ(a.ogg->announcePin(pin), row.taken);
        std::vector<std::string> expected = {"ogg", "reader"};
        expected.insert(expected.end(), row.added.begin(), row.added.end());
        // Sorting by byte value puts capitals first, so "FLACDecode" precedes "ogg". The
        // hand-written lists in the next test follow the same order.
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(a.nodeNames(), expected);
        // Checked apart from the answer, because the cdr row is declined and yet connected. A row
        // that adds no node must leave its pin unconnected.
        EXPECT_EQ(pin->connection() != nullptr, !row.added.empty());
    }
}

TEST_F(PlayerFixture, VoiceChannelsBecomeTwoLegsAndFurtherStreamsAreLeftAlone)
{
    using Streams = std::vector<rec::EncodedStream>;
    // Lasts 1.5 seconds, like the mu-law legs, so the streams of a row are equally long.
    const auto sine = [](double f) { return rec::SignalGenerator::sine(f, 1.5); };
    struct Row {
        const char* name;
        Streams streams;
        // Which decoded channel each leg carries: (stream, channel).
        std::vector<std::pair<size_t, size_t>> legs;
        std::vector<std::string> nodes;
        // How many pins are expected to be reported as left unconnected.
        int warnings;
    };
    // Legs go to the first two voice channels in order of announcement. In "FLAC stereo after
    // mu-law" the mu-law stream is leg one and FLAC channel 0 leg two; channel 1 finds no place
    // and causes the one warning. In "Speex after two mu-law legs" not even a decoder is added.
    // Status and cdr take one stream apiece, so a second of both makes two warnings.
    const std::vector<Row> rows = {
        {"one mu-law leg", {muLaw(1.5)}, {{0, 0}}, {"ogg", "queue", "reader", "ulaw2linear"}, 0},
        {"two mu-law legs",
         {muLaw(1.5, 300), muLaw(1.5, 900)},
         {{0, 0}, {1, 0}},
         {"ogg", "queue", "queue2", "reader", "ulaw2linear", "ulaw2linear2"},
         0},
        {"a third mu-law leg",
         {muLaw(1.5, 300), muLaw(1.5, 900), muLaw(1.5, 1500)},
         {{0, 0}, {1, 0}},
         {"ogg", "queue", "queue2", "reader", "ulaw2linear", "ulaw2linear2"},
         1},
        {"FLAC stereo",
         {rec::FlacStreamEncoder().encode({sine(300), sine(700)})},
         {{0, 0}, {0, 1}},
         {"FLACDecode", "ogg", "queue", "queue2", "reader"},
         0},
        {"FLAC stereo after mu-law",
         {muLaw(1.5), rec::FlacStreamEncoder().encode({sine(300), sine(700)})},
         {{0, 0}, {1, 0}},
         {"FLACDecode", "ogg", "queue", "queue2", "reader", "ulaw2linear"},
         1},
        {"two FLAC streams",
         {rec::FlacStreamEncoder().encode({sine(300)}), rec::FlacStreamEncoder().encode({sine(700)})},
         {{0, 0}, {1, 0}},
         {"FLACDecode", "FLACDecode2", "ogg", "queue", "queue2", "reader"},
         0},
        {"Speex after mu-law",
         {muLaw(1.5), rec::SpeexStreamEncoder().encode(sine(700))},
         {{0, 0}, {1, 0}},
         {"ogg", "queue", "queue2", "reader", "speexdec", "ulaw2linear"},
         0},
        {"Speex after two mu-law legs",
         {muLaw(1.5), muLaw(1.5), rec::SpeexStreamEncoder().encode(sine(700))},
         {{0, 0}, {1, 0}},
         {"ogg", "queue", "queue2", "reader", "ulaw2linear", "ulaw2linear2"},
         1},
        {"second status and cdr streams",
         {muLaw(1.5), rec::EventStreamEncoder::status({{0.5, u"a"}}), rec::EventStreamEncoder::status({{0.7, u"b"}}),
          rec::EventStreamEncoder::cdr({"x"}), rec::EventStreamEncoder::cdr({"y"})},
         {{0, 0}},
         {"cdr", "ogg", "queue", "reader", "status", "ulaw2linear"},
         2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        rec::RecordingWriter writer;
        for (const rec::EncodedStream& s : row.streams)
            writer.add(s);
        Player p;
        // Created before the run, since the warnings are logged while the streams are being
        // attached.
        audiotest::WarningLog warnings;
        Assembly a(&p);
        // Streams that find no place must end in a warning, not in an exception that stops the
        // rest of the recording.
        ASSERT_NO_THROW(a.run(writer.bytes()));
        EXPECT_EQ(a.nodeNames(), row.nodes);
        EXPECT_EQ(warnings.lines.filter("left unconnected").size(), row.warnings) << warnings.lines.join("\n").toStdString();

        const char* names[] = {"call", "call2"};
        // Visits both names even when one leg is expected, to prove that no "call2" plot was made
        // for it.
        for (size_t leg = 0; leg < 2; ++leg) {
            auto* plot = dynamic_cast<LinearPlot*>(p.findPlot(QString::fromLatin1(names[leg])));
            if (leg >= row.legs.size()) {
                EXPECT_EQ(plot, nullptr);
                continue;
            }
            ASSERT_NE(plot, nullptr) << names[leg];
            const rec::EncodedStream& s = writer.stream(row.legs[leg].first);
            // Mu-law loses precision, so the expected samples are decoded from the encoded stream
            // instead of taken from the original signal. FLAC is lossless and must match its input
            // exactly. Speex does not restore the waveform, so its sample count is all that is
            // compared.
            const std::vector<int16_t> want = s.kind == "ulaw" ? muLawDecoded(s) : s.pcm[row.legs[leg].second];
            if (s.kind == "speex")
                EXPECT_EQ(samplesOf(plot).size(), want.size());
            else
                EXPECT_EQ(samplesOf(plot), want);
            // A single leg keeps full scale and offset 0. With two, both are drawn at half scale,
            // the first moved to -15000 and the second to 15000, so the first leg's expected
            // values depend on whether a second one turned up.
            const bool twoLegs = row.legs.size() == 2;
            EXPECT_EQ(plot->colour(), leg == 0 ? QColor("green") : QColor(Qt::red));
            EXPECT_EQ(plot->scale(), twoLegs ? 0.5 : 1.0);
            EXPECT_EQ(plot->offset(), !twoLegs ? 0.0 : leg == 0 ? -15000.0 : 15000.0);
        }
    }
}

TEST_F(PlayerFixture, StatusStreamGetsAnEventPlotUnderTheWaveform)
{
    rec::RecordingWriter writer;
    writer.add(muLaw(2));
    writer.add(rec::EventStreamEncoder::status({{0.5, u"Ringing"}, {1.5, u"Hangup"}}));
    // Set before the streams are announced. It replaces the green that the first leg gets from a
    // player left at its defaults.
    player->setWavformColor(QStringLiteral("#0a0b0c"));
    Assembly a(player.get());
    a.run(writer.bytes());
    auto* status = dynamic_cast<EventPlot*>(player->findPlot(QStringLiteral("status")));
    ASSERT_NE(status, nullptr);
    // The identifying packet is not an event.
    ASSERT_EQ(status->events().size(), 2);
    EXPECT_EQ(status->events()[0]->text, "Ringing");
    EXPECT_EQ(status->events()[1]->time, 1.5);
    // The status plot needs room beneath the 16-bit range, so the lower limit moves from -32768
    // down by 14107 to -46875.
    EXPECT_EQ(player->fromRange(), -32768.0 - 14107.0);
    EXPECT_EQ(player->findPlot("call")->colour(), QColor(0x0a, 0x0b, 0x0c));
}

TEST_F(PlayerFixture, DetachedWatchTakesNothing)
{
    Assembly a(player.get());
    // The recording is a valid one that would otherwise get a transcoder, a queue and a plot.
    // After detach() its stream must be declined and the run still finish, leaving the two nodes
    // the test itself added.
    a.watch.detach();
    a.run(playertest::muLawRecording(1));
    EXPECT_EQ(a.nodeNames(), (std::vector<std::string> {"ogg", "reader"}));
    EXPECT_EQ(player->findPlot("call"), nullptr);
}

TEST(DownloadGraphWatch, PinErrorReportsTheTextAndTheCounters)
{
    fg::Graph graph("g");
    auto* node = new dectest::ByteSource;
    graph.addNode(node);
    TypedPin pin(node, "audio/linear");
    // The pin has no connection, so these calls raise the dispatch counter to 7 while both sample
    // counters stay at 0.
    for (int i = 0; i < 7; ++i)
        pin.process();
    // No error text has been set yet, so the colon is followed by a space and the line break.
    EXPECT_EQ(DownloadGraphWatch::pinErrorReport(&pin), "Pin error: \n samples_in: 0\n samples_out: 0\n procs: 7\n");

    pin.setErrorText("bad data");
    // Neither a player nor an item is given: reporting a pin error has to work from the pin alone.
    DownloadGraphWatch watch(nullptr, nullptr);
    audiotest::WarningLog warnings;
    watch.pinError(&graph, &pin);
    EXPECT_EQ(warnings.lines, QStringList {"Pin error: bad data\n samples_in: 0\n samples_out: 0\n procs: 7\n"});
}

TEST_F(PlayerFixture, DownloadManagerLogsTheUrlAndHandsOverTheCacheSettings)
{
    // With no answer the transfer stays pending, so the graph and its reader are still there to be
    // examined.
    TestServer server([](QTcpSocket*, const QByteArray&) {}); // answers nothing
    // The file name holds one character that Latin-1 has and one that it lacks. In the graph's
    // name the first becomes the byte 0xFC and the second a question mark, while the reader must
    // still hold the full Unicode URL.
    const QString url = QStringLiteral("http://127.0.0.1:%1/").arg(server.port()) + QString::fromUtf8("M\xC3\xBCller\xE2\x98\xBA.ogg");
    const QString cache = tmp.path() + QStringLiteral("/cache");

    for (bool useCache : {false, true}) {
        SCOPED_TRACE(useCache);
        Player p;
        p.setUseCache(useCache);
        p.setCacheDir(cache);
        audiotest::WarningLog warnings;
        p.add(url);
        ASSERT_NE(p.playlist().front().graph(), nullptr);
        const fg::Graph* graph = p.playlist().front().graph();
        EXPECT_EQ(graph->name(), url.toLatin1().toStdString());
        EXPECT_NE(graph->name().find("M\xFCller?.ogg"), std::string::npos);
        // Compares the first two lines alone, so later messages do not matter.
        EXPECT_EQ(warnings.lines.mid(0, 2), (QStringList {"Download manager", "url: " + QString::fromLatin1(url.toLatin1())}));
        QUrlReader* reader = QUrlReader::fromNode(graph->node("reader"));
        ASSERT_NE(reader, nullptr);
        EXPECT_EQ(reader->url(), url);
        EXPECT_EQ(reader->useCache(), useCache);
        // The directory is set on the player in both rounds, but the reader receives it just when
        // caching is on; otherwise it stays empty.
        EXPECT_EQ(reader->cacheDir(), useCache ? cache : QString());

        // Cancelling ends the transfer, and says nothing of it.
        QSignalSpy downloading(&p, &Player::downloading);
        // The spy was created after add(), so signals from the start of the download are not
        // counted. The count is read after settle(), so that a signal arriving late would be
        // noticed too.
        p.stop();
        EXPECT_EQ(p.downloadingItem(), "");
        settle(50);
        EXPECT_EQ(downloading.size(), 0);
    }
}
