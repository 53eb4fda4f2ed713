/*
 * Feeds raw bytes from a TestSource through a small graph into a queue node, then reads what
 * arrived from the plot handed to that node. The samples are pushed first, and graph.process() has
 * to run before the plot is checked. The last test needs no graph, as it looks only at a node's
 * input.
 */
#include "tests/fgraph/TestNodes.h"

#include "player/EventQueueNode.h"
#include "player/LinearQueueNode.h"
#include "plot/EventPlot.h"
#include "plot/LinearPlot.h"

#include <gtest/gtest.h>

#include <cstring>

using fgtest::TestSource;

namespace {

// Copies the code units in the host's byte order, two bytes each, with no terminator.
std::vector<uint8_t> utf16(const std::u16string& text)
{
    std::vector<uint8_t> b(text.size() * 2);
    std::memcpy(b.data(), text.data(), b.size());
    return b;
}

TEST(LinearQueueNode, AppendsEachSamplesPcmToThePlot)
{
    fg::Graph graph("test");
    LinearPlot plot("call");
    auto* source = new TestSource("dec", "audio/linear");
    auto* queue = new LinearQueueNode("queue", &plot);
    graph.addNode(source);
    graph.addNode(queue);
    ASSERT_TRUE(graph.connect(source->out, queue->inputPin("input"), false));
    EXPECT_EQ(queue->inputPin("input")->connection()->bufferSize(), 81920u);

    std::vector<int16_t> pcm(160);
    // A ramp from -8000 to 7900 with no value repeated, so a lost or shifted sample shows up in
    // the comparison.
    for (size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = static_cast<int16_t>(i * 100 - 8000);
    std::vector<uint8_t> bytes(320);
    std::memcpy(bytes.data(), pcm.data(), bytes.size());
    source->push(bytes);
    bytes.resize(7); // an odd length leaves the last byte out
    source->push(bytes);
    graph.process();

    // 320 bytes give 160 samples and 7 bytes give 3 more; at 0.000125 s each, 163 samples last
    // 0.020375 s.
    ASSERT_EQ(plot.totalSamples(), 163u);
    EXPECT_DOUBLE_EQ(plot.duration(), 163 * 0.000125);
    EXPECT_EQ(std::vector<int16_t>(plot.chunkData(0), plot.chunkData(0) + 160), pcm);
    EXPECT_EQ(std::vector<int16_t>(plot.chunkData(0) + 160, plot.chunkData(0) + 163),
              std::vector<int16_t>(pcm.begin(), pcm.begin() + 3));
}

TEST(EventQueueNode, AppendsTimedUtf16EventsAfterTheStreamsIdentifier)
{
    fg::Graph graph("test");
    EventPlot plot(0, 13107, "status", Qt::red);
    auto* source = new TestSource("ogg", "application/x-zev-status");
    auto* status = new EventQueueNode("status", &plot, true);
    graph.addNode(source);
    graph.addNode(status);
    // Its name makes its type: no type check needs skipping.
    ASSERT_TRUE(graph.connect(source->out, status->inputPin("input"), false));

    // The identifier comes first and must not turn into an event.
    source->push({'x', '-', 'z', 'e', 'v', '-', 's', 't', 'a', 't', 'u', 's', 0}, 0);
    source->push(utf16(u"H\u00e4llo"), 8000);
    std::vector<uint8_t> odd = utf16(u"Ringing");
    // 15 bytes now: the seven whole code units are kept and the stray byte is dropped.
    odd.push_back('!');
    source->push(odd, 12000);
    source->push(utf16(u"Connected"), 12000);
    // One above the largest signed 64-bit value: a signed conversion on the way would make the
    // time negative.
    source->push(utf16(u"late"), uint64_t(1) << 63);
    graph.process();

    // Five pushes leave three events: the identifier is skipped, and the two at 12000 (1.5 s)
    // share one, joined by a newline.
    ASSERT_EQ(plot.events().size(), 3);
    EXPECT_DOUBLE_EQ(plot.events()[0]->time, 1.0);
    EXPECT_EQ(plot.events()[0]->text, QString::fromUtf8("H\xC3\xA4llo"));
    EXPECT_DOUBLE_EQ(plot.events()[1]->time, 1.5);
    EXPECT_EQ(plot.events()[1]->text, "Ringing\nConnected");
    EXPECT_DOUBLE_EQ(plot.events()[2]->time, 9223372036854775808.0 * 0.000125);
}

TEST(EventQueueNode, TakesTheTypeOfItsName)
{
    EventPlot plot(0, 13107, "cdr", Qt::red);
    EventQueueNode cdr("cdr", &plot);
    EXPECT_EQ(cdr.inputPin("input")->mediaType().name, "application/x-zev-cdr");
    EXPECT_FALSE(cdr.input()->skipFirst());
}

} // namespace
