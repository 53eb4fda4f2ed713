/*
 * Runs queue nodes at the end of small graphs and checks what reaches the store behind them: PCM
 * samples in a leg, or timed texts in a recording's event list. The graph tests connect a source
 * to the node, push all buffers, call process() and only then read the store, which they share
 * with the node. Positions count samples at 8 kHz, so one step is 0.000125 s.
 */
#include "tests/fgraph/TestNodes.h"

#include "recording/EventQueueNode.h"
#include "recording/LinearQueueNode.h"
#include "recording/PcmStore.h"
#include "recording/Recording.h"

#include <gtest/gtest.h>

#include <cstring>

using fgtest::TestSource;

namespace {

// Copies the code units in the machine's own byte order, with no byte order mark or terminator.
std::vector<uint8_t> utf16(const std::u16string& text)
{
    std::vector<uint8_t> b(text.size() * 2);
    std::memcpy(b.data(), text.data(), b.size());
    return b;
}

TEST(LinearQueueNode, AppendsEachSamplesPcmToTheLeg)
{
    fg::Graph graph("test");
    auto leg = std::make_shared<PcmStore>();
    auto* source = new TestSource("dec", "audio/linear");
    auto* queue = new LinearQueueNode("queue", leg);
    graph.addNode(source);
    graph.addNode(queue);
    ASSERT_TRUE(graph.connect(source->out, queue->inputPin("input"), false));
    EXPECT_EQ(queue->inputPin("input")->connection()->bufferSize(), 81920u);

    std::vector<int16_t> pcm(160);
    // Gives -8000 to 7900 in steps of 100; the unsigned arithmetic wraps below zero and the cast
    // brings the negative value back.
    for (size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = static_cast<int16_t>(i * 100 - 8000);
    std::vector<uint8_t> bytes(320);
    std::memcpy(bytes.data(), pcm.data(), bytes.size());
    source->push(bytes);
    bytes.resize(7); // an odd length leaves the last byte out
    source->push(bytes);
    graph.process();

    // 160 samples from the first buffer and 3 from the 7-byte one.
    ASSERT_EQ(leg->sampleCount(), 163u);
    EXPECT_DOUBLE_EQ(leg->duration(), 163 * 0.000125);
    EXPECT_EQ(std::vector<int16_t>(leg->chunkData(0), leg->chunkData(0) + 160), pcm);
    EXPECT_EQ(std::vector<int16_t>(leg->chunkData(0) + 160, leg->chunkData(0) + 163),
              std::vector<int16_t>(pcm.begin(), pcm.begin() + 3));
}

TEST(EventQueueNode, AppendsTimedUtf16EventsAfterTheStreamsIdentifier)
{
    fg::Graph graph("test");
    auto recording = std::make_shared<Recording>();
    auto* source = new TestSource("ogg", "application/x-zev-status");
    auto* status = new EventQueueNode("status", recording, true);
    graph.addNode(source);
    graph.addNode(status);
    // Its name makes its type: no type check needs skipping.
    ASSERT_TRUE(graph.connect(source->out, status->inputPin("input"), false));

    // The node was built with true as its last argument, so this first buffer is taken as the
    // identifier and must not show up as an event.
    source->push({'x', '-', 'z', 'e', 'v', '-', 's', 't', 'a', 't', 'u', 's', 0}, 0);
    source->push(utf16(u"H\u00e4llo"), 8000);
    std::vector<uint8_t> odd = utf16(u"Ringing");
    odd.push_back('!');
    // The stray byte must be dropped, and the next text shares position 12000 (1.5 s), so the two
    // merge into one event.
    source->push(odd, 12000);
    source->push(utf16(u"Connected"), 12000);
    // The top bit is set, so the time comes out positive only if the position is handled as
    // unsigned.
    source->push(utf16(u"late"), uint64_t(1) << 63);
    graph.process();

    const EventList& events = recording->events();
    ASSERT_EQ(events.size(), 3);
    EXPECT_DOUBLE_EQ(events.at(0).time, 1.0);
    EXPECT_EQ(events.at(0).text, QString::fromUtf8("H\xC3\xA4llo"));
    EXPECT_DOUBLE_EQ(events.at(1).time, 1.5);
    EXPECT_EQ(events.at(1).text, "Ringing\nConnected");
    EXPECT_DOUBLE_EQ(events.at(2).time, 9223372036854775808.0 * 0.000125);
}

TEST(EventQueueNode, TakesTheTypeOfItsName)
{
    EventQueueNode cdr("cdr", std::make_shared<Recording>());
    EXPECT_EQ(cdr.inputPin("input")->mediaType().name, "application/x-zev-cdr");
    EXPECT_FALSE(cdr.input()->skipFirst());
}

} // namespace
