// The assembly of a recording's decoding graph from the announced streams,
// and the pin error report.

#include "RecordingDecoder.h"

#include "tests/WarningLog.h"
#include "tools/EventStreamEncoder.h"
#include "tools/FlacStreamEncoder.h"
#include "tools/RecordingWriter.h"
#include "tools/SignalGenerator.h"
#include "tools/SpeexStreamEncoder.h"
#include "tools/ULawStreamEncoder.h"

#include <gtest/gtest.h>

#include <algorithm>

using rectest::RecordingDecoder;
using rectest::samplesOf;

namespace {

// An output pin that differs from test to test only in the media type it reports. That type is
// what the assembly has to go by when the pin is announced, so a test can try a type without
// encoding any audio.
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

rec::EncodedStream muLaw(double seconds, double frequency = 440)
{
    return rec::ULawStreamEncoder().encode(rec::SignalGenerator::sine(frequency, seconds));
}

// The samples a mu-law leg should hold: the header packets are skipped and each remaining payload
// byte gives one sample. The encoding is lossy, so a leg is compared with this and not with the
// sine that was encoded.
std::vector<int16_t> muLawDecoded(const rec::EncodedStream& s)
{
    std::vector<int16_t> out;
    for (size_t i = s.headerPackets; i < s.packets.size(); ++i)
        for (uint8_t b : s.packets[i].data)
            out.push_back(rec::ULawStreamEncoder::decodeSample(b));
    return out;
}

} // namespace

// Announces a bare pin of each type on the "ogg" node and checks three things separately: the
// returned answer, the nodes that appeared and whether the pin got connected. No bytes are fed.
TEST(RecordingAssembly, EachMediaTypeGetsItsNodeAndItsAnswer)
{
    struct Row {
        const char* type;
        bool taken;
        // Nodes expected on top of "ogg" and "reader". An empty list also means that the pin must
        // stay unconnected.
        std::vector<std::string> added;
    };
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
        RecordingDecoder a;
        // The node is there before any data, because the RecordingDecoder constructor has already
        // attached the assembly to the graph.
        fg::FilterNode* ogg = a.graph.node("ogg");
        auto* pin = new TypedPin(ogg, row.type);
        EXPECT_EQ(ogg->announcePin(pin), row.taken);
        std::vector<std::string> expected = {"ogg", "reader"};
        expected.insert(expected.end(), row.added.begin(), row.added.end());
        // Sorted because the comparison is by position; capitals come first in this order, so
        // "FLACDecode" stands before "ogg".
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(a.nodeNames(), expected);
        // Tested against the added nodes and not against the answer, since the cdr row is refused
        // in the answer and yet connected.
        EXPECT_EQ(pin->connection() != nullptr, !row.added.empty());
    }
}

// Runs whole encoded recordings through the graph and compares nodes, log lines, recording
// warnings and leg contents. Legs are filled in stream order, then channel order, up to two: with
// mu-law followed by stereo FLAC, leg 1 is the left FLAC channel (1, 0) and the channel (1, 1) is
// dropped.
TEST(RecordingAssembly, VoiceChannelsBecomeTwoLegsAndFurtherStreamsAreLeftAlone)
{
    using Streams = std::vector<rec::EncodedStream>;
    const auto sine = [](double f) { return rec::SignalGenerator::sine(f, 1.5); };
    struct Row {
        const char* name;
        Streams streams;
        // Which decoded channel each leg carries: (stream, channel).
        std::vector<std::pair<size_t, size_t>> legs;
        // The complete node list in sorted order, capitals first. A second node of a kind carries
        // the suffix 2, and a stream that is not played must add no decoder here.
        std::vector<std::string> nodes;
        // How many log lines contain "left unconnected"; other log lines do not count.
        int warnings;
        // Fault: a stream that is not played was said only on the debug
        // channel; the recording tells it too.
        QStringList told;
    };
    const std::vector<Row> rows = {
        {"one mu-law leg", {muLaw(1.5)}, {{0, 0}}, {"ogg", "queue", "reader", "ulaw2linear"}, 0, {}},
        {"two mu-law legs",
         {muLaw(1.5, 300), muLaw(1.5, 900)},
         {{0, 0}, {1, 0}},
         {"ogg", "queue", "queue2", "reader", "ulaw2linear", "ulaw2linear2"},
         0, {}},
        {"a third mu-law leg",
         {muLaw(1.5, 300), muLaw(1.5, 900), muLaw(1.5, 1500)},
         {{0, 0}, {1, 0}},
         {"ogg", "queue", "queue2", "reader", "ulaw2linear", "ulaw2linear2"},
         1, {"a third voice stream is not played"}},
        {"FLAC stereo",
         {rec::FlacStreamEncoder().encode({sine(300), sine(700)})},
         {{0, 0}, {0, 1}},
         {"FLACDecode", "ogg", "queue", "queue2", "reader"},
         0, {}},
        {"FLAC stereo after mu-law",
         {muLaw(1.5), rec::FlacStreamEncoder().encode({sine(300), sine(700)})},
         {{0, 0}, {1, 0}},
         {"FLACDecode", "ogg", "queue", "queue2", "reader", "ulaw2linear"},
         1, {"a third voice channel is not played"}},
        {"two FLAC streams",
         {rec::FlacStreamEncoder().encode({sine(300)}), rec::FlacStreamEncoder().encode({sine(700)})},
         {{0, 0}, {1, 0}},
         {"FLACDecode", "FLACDecode2", "ogg", "queue", "queue2", "reader"},
         0, {}},
        {"Speex after mu-law",
         {muLaw(1.5), rec::SpeexStreamEncoder().encode(sine(700))},
         {{0, 0}, {1, 0}},
         {"ogg", "queue", "queue2", "reader", "speexdec", "ulaw2linear"},
         0, {}},
        {"Speex after two mu-law legs",
         {muLaw(1.5), muLaw(1.5), rec::SpeexStreamEncoder().encode(sine(700))},
         {{0, 0}, {1, 0}},
         {"ogg", "queue", "queue2", "reader", "ulaw2linear", "ulaw2linear2"},
         1, {"a third voice stream is not played"}},
        {"second status and cdr streams",
         {muLaw(1.5), rec::EventStreamEncoder::status({{0.5, u"a"}}), rec::EventStreamEncoder::status({{0.7, u"b"}}),
          rec::EventStreamEncoder::cdr({"x"}), rec::EventStreamEncoder::cdr({"y"})},
         {{0, 0}},
         {"cdr", "ogg", "queue", "reader", "status", "ulaw2linear"},
         2, {"a second status stream is not read", "a second call detail record is not kept"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        rec::RecordingWriter writer;
        for (const rec::EncodedStream& s : row.streams)
            writer.add(s);
        // Set up before the run, because the lines it has to hold are logged while the streams are
        // being connected.
        testsupport::WarningLog warnings;
        RecordingDecoder a;
        ASSERT_NO_THROW(a.run(writer.bytes()));
        EXPECT_EQ(a.nodeNames(), row.nodes);
        EXPECT_EQ(warnings.lines.filter("left unconnected").size(), row.warnings) << warnings.lines.join("\n").toStdString();
        EXPECT_EQ(a.recording->warnings(), row.told);

        EXPECT_EQ(size_t(a.recording->legCount()), row.legs.size());
        for (size_t leg = 0; leg < row.legs.size(); ++leg) {
            const std::shared_ptr<PcmStore> plot = a.leg(int(leg));
            ASSERT_NE(plot, nullptr) << leg;
            const rec::EncodedStream& s = writer.stream(row.legs[leg].first);
            // FLAC is lossless, so its legs must equal the source channel sample for sample, while
            // mu-law legs are held against the decoded payload.
            const std::vector<int16_t> want = s.kind == "ulaw" ? muLawDecoded(s) : s.pcm[row.legs[leg].second];
            // Speex is lossy and its output cannot match the source, so only the number of samples
            // is compared.
            if (s.kind == "speex")
                EXPECT_EQ(samplesOf(plot).size(), want.size());
            else
                EXPECT_EQ(samplesOf(plot), want);
        }
    }
}

TEST(RecordingAssembly, StatusAndCdrStreamsFillTheRecording)
{
    rec::RecordingWriter writer;
    writer.add(muLaw(2));
    writer.add(rec::EventStreamEncoder::status({{0.5, u"Ringing"}, {1.5, u"Hangup"}}));
    writer.add(rec::EventStreamEncoder::cdr({"caller=1;", "callee=2"}));
    RecordingDecoder a;
    a.run(writer.bytes());
    // These two checks end the test on failure, which keeps the at() calls below from reaching
    // past the end of the list.
    ASSERT_TRUE(a.recording->hasEventStream());
    // The identifying packet is not an event.
    ASSERT_EQ(a.recording->events().size(), 2);
    EXPECT_EQ(a.recording->events().at(0).text, "Ringing");
    EXPECT_EQ(a.recording->events().at(1).time, 1.5);
    // The two cdr packets are joined in order with nothing put between them; the semicolon comes
    // from the first packet itself.
    EXPECT_EQ(a.recording->cdr(), "caller=1;callee=2");
}

// The constructor has already attached the assembly, so "ogg" exists and remains. What detaching
// prevents is the handling of streams found later: the mu-law stream adds neither nodes nor a leg.
TEST(RecordingAssembly, DetachedAssemblyTakesNothing)
{
    RecordingDecoder a;
    a.assembly.detach();
    rec::RecordingWriter writer;
    writer.add(muLaw(1));
    a.run(writer.bytes());
    EXPECT_EQ(a.nodeNames(), (std::vector<std::string> {"ogg", "reader"}));
    EXPECT_EQ(a.recording->legCount(), 0);
}

TEST(RecordingAssembly, PinErrorReportsTheTextAndTheCounters)
{
    fg::Graph graph("g");
    auto* node = new rectest::ByteSource;
    // Lives on the stack and is never added to the node. Being declared after the graph, it is
    // destroyed before it.
    graph.addNode(node);
    TypedPin pin(node, "audio/linear");
    // Each call counts as one proc although no sample moves, which gives procs: 7 beside two zero
    // counters.
    for (int i = 0; i < 7; ++i)
        pin.process();
    // Without an error text the first line still ends in the space after the colon.
    EXPECT_EQ(RecordingAssembly::pinErrorReport(&pin), "Pin error: \n samples_in: 0\n samples_out: 0\n procs: 7\n");

    pin.setErrorText("bad data");
    // Not attached to a graph; pinError is called directly. The whole log is compared, so the
    // report must be a single entry, with the counters unchanged from above.
    RecordingAssembly watch(std::make_shared<Recording>());
    testsupport::WarningLog warnings;
    watch.pinError(&graph, &pin);
    EXPECT_EQ(warnings.lines, QStringList {"Pin error: bad data\n samples_in: 0\n samples_out: 0\n procs: 7\n"});
}


// An endless or absurdly long leg stops at the store's limit instead of
// filling memory and disk, and the recording says so once.
TEST(RecordingAssembly, ALegPastTheSampleLimitIsCutAndSaysSoOnce)
{
    rec::RecordingWriter writer;
    writer.add(muLaw(10));
    RecordingDecoder a;
    // Set before the run, since the leg it applies to is only created once the stream is found.
    // Ten seconds at 8000 samples a second make 80000 samples, of which the first 24000 are kept.
    a.recording->setSampleLimit(3 * 8000);
    a.run(writer.bytes());
    ASSERT_EQ(a.recording->legCount(), 1);
    EXPECT_EQ(a.recording->leg(0)->sampleCount(), 3u * 8000);
    // Much of the stream still arrives after the limit is reached, so a count of one shows that
    // later packets do not repeat the warning.
    ASSERT_EQ(a.recording->warnings().size(), 1) << a.recording->warnings().join(u'|').toStdString();
    EXPECT_TRUE(a.recording->warnings().first().startsWith("call: longer than the limit of"));
}
