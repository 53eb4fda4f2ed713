// Mu-law bytes to 16-bit PCM through a graph.

#include "TestNodes.h"

#include "fgraph/ULaw2LinearTranscoder.h"

#include <gtest/gtest.h>

using namespace fg;
using namespace fgtest;

namespace {

// Two bytes make one sample in the machine's own byte order; an odd last byte would be dropped by
// the division. Copying with memcpy avoids reading the byte buffer through an int16_t pointer.
std::vector<int16_t> pcmOf(const std::vector<uint8_t>& bytes)
{
    std::vector<int16_t> out(bytes.size() / 2);
    std::memcpy(out.data(), bytes.data(), out.size() * 2);
    return out;
}

TEST(ULawDecode, G711Values)
{
    // The top bit carries the sign: 0x00 and 0x80 differ in that bit alone and give -32124 and
    // 32124. Zero has two codes, 0x7F and 0xFF.
    const std::pair<uint8_t, int16_t> cases[] = {
        {0x00, -32124}, {0x0F, -16764}, {0x70, -120}, {0x7F, 0}, {0x80, 32124}, {0x8F, 16764}, {0xFF, 0},
    };
    for (auto [byte, value] : cases)
        EXPECT_EQ(decodeULaw(byte), value) << int(byte);
}

struct TranscoderFixture : ::testing::Test {
    // source -> transcoder -> sink; the input is connected first, as the
    // download assembly does.
    void build(unsigned sinkCount, unsigned sinkSize, bool skipFirst = false)
    {
        src = new TestSource("src", "application/ulaw");
        ulaw = new ULaw2LinearTranscoder("ulaw2linear", skipFirst);
        sink = new TestSink("queue", "audio/linear", sinkCount, sinkSize);
        g.addNode(src);
        g.addNode(ulaw);
        g.addNode(sink);
        // The last argument skips the media type check. A failed ASSERT returns from build() but
        // not from the test that called it.
        ASSERT_TRUE(g.connect(src->out, ulaw->inputPin("input"), true));
        ASSERT_TRUE(g.connect(ulaw->outputPin("output"), sink->in, false));
    }
    void run()
    {
        src->out->setReady(false);
        g.process();
    }
    Graph g {"g"};
    TestSource* src = nullptr;
    ULaw2LinearTranscoder* ulaw = nullptr;
    TestSink* sink = nullptr;
};

TEST_F(TranscoderFixture, OneSampleInOneSampleOutWithItsPosition)
{
    build(15, 81920);
    std::vector<uint8_t> bytes(160);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i);
    src->push(bytes, 1234);
    run();
    ASSERT_EQ(sink->in->received.size(), 1u);
    // Each mu-law byte becomes one 16-bit sample, so 160 bytes give 320.
    ASSERT_EQ(sink->in->received[0].size(), 320u);
    EXPECT_EQ(sink->in->positions[0], 1234u);
    auto pcm = pcmOf(sink->in->received[0]);
    for (size_t i = 0; i < bytes.size(); ++i)
        ASSERT_EQ(pcm[i], decodeULaw(bytes[i])) << i;
}

TEST_F(TranscoderFixture, InputBuffersFollowTheOutputWhenItIsConnectedFirst)
{
    build(15, 81920);
    // The output was still unconnected when this buffer size was chosen, so the sink's 81920 bytes
    // had no influence on it.
    EXPECT_EQ(ulaw->inputPin("input")->connection()->bufferSize(), 12288u);

    Graph other("other");
    auto* t = new ULaw2LinearTranscoder("t");
    auto* s = new TestSource("s", "application/ulaw");
    auto* q = new TestSink("q", "audio/linear", 15, 81920);
    other.addNode(t);
    other.addNode(s);
    other.addNode(q);
    other.connect(t->outputPin("output"), q->in, false);
    other.connect(s->out, t->inputPin("input"), true);
    // With the output connected first, the input buffer is half the sink's 81920 bytes, since
    // decoding doubles the size: a full input buffer then exactly fills an output buffer.
    EXPECT_EQ(t->inputPin("input")->connection()->bufferSize(), 40960u);
    EXPECT_EQ(t->inputPin("input")->connection()->sampleCount(), 32u);
}

TEST_F(TranscoderFixture, ExhaustedOutputPoolDropsTheInput)
{
    build(1, 1024);
    // The pool holds a single output sample and the sink keeps it. The first byte uses it up, so
    // the second finds no free output; its input sample must be released all the same, or the
    // source would run out of samples.
    sink->in->hold = true;
    src->push({0x80});
    src->push({0x00});
    run();
    EXPECT_EQ(ulaw->outputPin("output")->state(), PinState::WaitSampleOut);
    EXPECT_EQ(ulaw->inputPin("input")->connection()->filledCount(), 0u) << "both input samples were released";
    EXPECT_EQ(sink->in->connection()->filledCount(), 1u);
}

TEST_F(TranscoderFixture, SmallOutputBuffersGetWhatFits)
{
    build(4, 100);
    // 160 bytes would decode to 320, but the sink's buffers hold 100, so 50 samples of 32124
    // arrive and the other 110 are cut off.
    src->push(std::vector<uint8_t>(160, 0x80));
    run();
    ASSERT_EQ(sink->in->received.size(), 1u);
    EXPECT_EQ(sink->in->received[0].size(), 100u);
    EXPECT_EQ(pcmOf(sink->in->received[0]), std::vector<int16_t>(50, 32124));
}

TEST_F(TranscoderFixture, SkipFirstDropsTheIdentifyingPacket)
{
    build(15, 81920, true);
    // Without skipFirst these four letters would be decoded as four samples of sound and arrive as
    // a sample of their own.
    src->push({'u', 'l', 'a', 'w'});
    src->push({0x80, 0x00});
    run();
    ASSERT_EQ(sink->in->received.size(), 1u);
    EXPECT_EQ(pcmOf(sink->in->received[0]), (std::vector<int16_t> {32124, -32124}));
}

TEST_F(TranscoderFixture, EndOfDataReachesTheSink)
{
    build(15, 81920);
    src->push({0xFF});
    // Set while the pushed sample is still waiting, so the one pass has to deliver the data as
    // well as the end: the sink must receive its sample and still finish in EndOfData.
    src->out->setState(PinState::EndOfData);
    run();
    EXPECT_EQ(ulaw->outputPin("output")->state(), PinState::EndOfData);
    EXPECT_EQ(sink->in->state(), PinState::EndOfData);
    EXPECT_EQ(sink->in->received.size(), 1u);
}

} // namespace
