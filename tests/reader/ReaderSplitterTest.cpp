/*
 * Runs recordings made in memory through a reader and an Ogg splitter joined in one graph, and
 * compares what leaves the splitter with what the writer put in. For each pin the splitter
 * announces, the graph's watch delegate builds a counting sink and connects it, so the sinks exist
 * only once data flows. The delegate must therefore be set before the reader starts. Each test
 * then runs the event loop until the reader reports completion and only afterwards reads the
 * counters. One test transfers the whole file; the other starts at an offset found by a seek.
 */
#include "ReaderFixture.h"
#include "TestServer.h"

#include "fgraph/Connection.h"
#include "fgraph/GraphWatchDelegate.h"
#include "fgraph/OggSplitter.h"
#include "reader/FileRangeSource.h"
#include "reader/OggSeeker.h"
#include "tools/ALawStreamEncoder.h"
#include "tools/EventStreamEncoder.h"
#include "tools/RecordingWriter.h"
#include "tools/SignalGenerator.h"
#include "tools/ULawStreamEncoder.h"

#include <QTcpSocket>

#include <map>

namespace {

// Takes one announced stream and counts its packets.
class PacketSink : public fg::FilterNode {
    class InputPin : public fg::Pin {
    public:
        InputPin(fg::FilterNode* node, const std::string& type)
            : Pin("input", node, fg::PinDirection::Input, fg::PinState::WaitSampleIn)
            , type_ {type, 4, 0, 0}
        {
        }
        const fg::MediaType& mediaType() const override { return type_; }
        // Takes any source without comparing media types; the graph wires each sink to the pin it
        // was made for.
        bool acceptConnection(fg::Pin* source) override
        {
            new fg::Connection(32, 8192, source, this);
            return true;
        }
        void onProcess() override
        {
            // Empties the queue on each call, since several samples may be waiting. The length is
            // read before the sample is given back.
            while (fg::Sample* s = takeSample()) {
                ++packets;
                bytes += s->length;
                releaseSample(s);
            }
        }
        void onEndOfData() override { ended = true; }

        size_t packets = 0;
        size_t bytes = 0;
        bool ended = false;

    private:
        fg::MediaType type_;
    };

public:
    PacketSink(const std::string& name, const std::string& type)
        : FilterNode(name, fg::NodeType::Writer)
        , in(new InputPin(this, type))
    {
        addPin(in);
    }
    InputPin* in;
};

// Connects every announced stream to a packet sink of its own.
class Assembly : public fg::GraphWatchDelegate {
public:
    explicit Assembly(fg::Graph* g)
        : graph(g)
    {
    }
    // Connects the new pin before returning, so the sink is in place for the stream's packets. The
    // list keeps the order of announcement; the map holds one sink per type, so a second stream of
    // the same type would replace the first one's entry.
    bool pinAdded(fg::FilterNode*, fg::Pin* pin) override
    {
        const std::string type = pin->mediaType().name;
        announced.push_back(type);
        auto* sink = new PacketSink("sink:" + type, type);
        graph->addNode(sink);
        graph->connect(pin, sink->in, false);
        sinks[type] = sink;
        return true;
    }
    void onPass(fg::Graph*) override {}
    void pinError(fg::Graph*, fg::Pin*) override {}

    fg::Graph* graph;
    std::vector<std::string> announced;
    std::map<std::string, PacketSink*> sinks;
};

} // namespace

using ReaderSplitterTest = ReaderFixture;

// A recording read from a file and over HTTP reaches the splitter whole:
// both streams are announced and every packet of them comes out.
TEST_F(ReaderSplitterTest, RecordingFromFileAndHttpIsSplitIntoItsStreams)
{
    rec::RecordingWriter writer;
    writer.add(rec::ULawStreamEncoder().encode(rec::SignalGenerator::sine(440, 12)));
    writer.add(rec::EventStreamEncoder::status({{1.5, u"Ringing"}, {3.0, u"Connected"}}));
    const std::vector<uint8_t> bytes = writer.bytes();
    const QByteArray file(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
    const QString path = writeFile("call.ogg", file);
    // Answers with the whole file; the disconnect takes effect only after the pending bytes are
    // written.
    TestServer server([&](QTcpSocket* s, const QByteArray&) {
        s->write(TestServer::response(200, "OK", file));
        s->disconnectFromHost();
    });

    for (const QString& url : {QUrl::fromLocalFile(path).toString(), server.url("/call.ogg")}) {
        SCOPED_TRACE(url.toStdString());
        // A fresh graph and fresh sinks for each source, so the counts of the file round cannot
        // leak into the HTTP round.
        fg::Graph graph("call");
        auto* reader = new QUrlReader(nullptr, "reader");
        auto* ogg = new fg::OggSplitter("ogg");
        graph.addNode(reader);
        graph.addNode(ogg);
        graph.connect(reader->outputPin("output"), ogg->inputPin("input"), false);
        Assembly assembly(&graph);
        graph.watch = &assembly;
        bool complete = false;
        QObject::connect(reader, &QUrlReader::downloadComplete, reader, [&] { complete = true; });
        reader->setUrl(url);
        reader->start();
        ASSERT_TRUE(waitUntil([&] { return complete; }));

        // The order matters too: streams are announced as they were added to the writer.
        EXPECT_EQ(assembly.announced, (std::vector<std::string> {"application/ulaw", "application/x-zev-status"}));
        for (size_t i = 0; i < writer.streamCount(); ++i) {
            const rec::EncodedStream& stream = writer.stream(i);
            // A type that was never announced yields a null entry here, which the next check
            // catches before it is used.
            PacketSink* sink = assembly.sinks["application/" + stream.kind];
            ASSERT_NE(sink, nullptr) << stream.kind;
            EXPECT_EQ(sink->in->packets, stream.packets.size()) << stream.kind;
            EXPECT_TRUE(sink->in->ended) << stream.kind;
        }
    }
}

// A seek by the seeker, then a transfer from its offset with the head
// pages first: the splitter announces every stream, and each voice stream
// brings its headers and then exactly the packets after its last page
// before the offset, the one holding the target among them.
TEST_F(ReaderSplitterTest, TransferFromTheSeekOffsetSplitsFromTheTarget)
{
    rec::RecordingWriter writer;
    writer.add(rec::ULawStreamEncoder().encode(rec::SignalGenerator::noise(60, 8000, 1)));
    writer.add(rec::ALawStreamEncoder().encode(rec::SignalGenerator::noise(58, 8000, 2)));
    writer.add(rec::EventStreamEncoder::status({{1.5, u"Ringing"}}));
    std::vector<rec::RecordingWriter::PageSpan> pages;
    const std::vector<uint8_t> bytes = writer.bytes(&pages);
    const QByteArray file(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
    const QString path = writeFile("call.ogg", file);
    const double target = 31.3;

    FileRangeSource source(path);
    OggSeeker seeker(&source);
    // Stays negative until the seeker reports a position, which is what the wait below tests.
    qint64 offset = -1;
    QObject::connect(&seeker, &OggSeeker::seekFound, [&](double, qint64 at) { offset = at; });
    seeker.seek(target);
    ASSERT_TRUE(waitUntil([&] { return offset >= 0; }));

    fg::Graph graph("call");
    auto* reader = new QUrlReader(nullptr, "reader");
    auto* ogg = new fg::OggSplitter("ogg");
    graph.addNode(reader);
    graph.addNode(ogg);
    graph.connect(reader->outputPin("output"), ogg->inputPin("input"), false);
    Assembly assembly(&graph);
    graph.watch = &assembly;
    bool complete = false;
    QObject::connect(reader, &QUrlReader::downloadComplete, reader, [&] { complete = true; });
    reader->setUrl(path);
    ASSERT_EQ(seeker.head(), file.left(seeker.dataStart()));
    // Set before the start: the head carries the streams' headers, which a transfer from the
    // middle of the file would otherwise lack.
    reader->setStartOffset(offset, seeker.head());
    reader->start();
    ASSERT_TRUE(waitUntil([&] { return complete; }));

    ASSERT_EQ(assembly.announced.size(), 3u);
    // Only the two voice streams are counted; the status stream just has to be announced. Their
    // pages share one file, so the single offset cuts each stream at a granule of its own.
    for (size_t i = 0; i < 2; ++i) {
        const rec::EncodedStream& stream = writer.stream(i);
        int64_t before = 0; // the granule of the stream's last page before the offset
        // The maximum also passes over pages with granule -1, which Ogg uses where no packet ends.
        for (const auto& p : pages)
            if (p.serial == writer.serial(i) && qint64(p.offset) < offset)
                before = std::max(before, p.granule);
        // Granules count samples at 8000 a second, so for 31.3 s the last skipped page may end at
        // 250400 at the latest; a later one would mean the target was cut off.
        EXPECT_LE(double(before) / 8000, target);
        // Header packets come with the head, so they count whatever the offset.
        size_t expected = stream.headerPackets;
        for (size_t k = stream.headerPackets; k < stream.packets.size(); ++k)
            expected += stream.packets[k].granule > before ? 1 : 0;
        PacketSink* sink = assembly.sinks["application/" + stream.kind];
        ASSERT_NE(sink, nullptr) << stream.kind;
        EXPECT_EQ(sink->in->packets, expected) << stream.kind;
        EXPECT_TRUE(sink->in->ended) << stream.kind;
    }
}
