// G.711 bytes to 16-bit PCM through a graph, placed by granule positions.

#include "TestNodes.h"

#include "fgraph/ALaw2LinearTranscoder.h"
#include "fgraph/ULaw2LinearTranscoder.h"

#include <gtest/gtest.h>

#include <memory>

using namespace fg;
using namespace fgtest;

namespace {

// Joins the received byte buffers into one run of 16-bit samples. For each buffer the output grows
// by n samples and the bytes are copied over the new tail: with 10 samples present and 6 bytes
// arriving, n is 3 and the copy starts at index 10. An odd last byte would be left out.
std::vector<int16_t> pcmOf(const std::vector<std::vector<uint8_t>>& samples)
{
    std::vector<int16_t> out;
    for (const auto& bytes : samples) {
        const size_t n = bytes.size() / 2;
        out.resize(out.size() + n);
        std::memcpy(out.data() + out.size() - n, bytes.data(), n * 2);
    }
    return out;
}

TEST(G711, TableValuesAtTheSegmentEdges)
{
    const struct {
        uint8_t byte;
        int16_t ulaw;
        int16_t alaw;
    } cases[] = {
        {0x00, -32124, -5504}, {0x0F, -16764, -6784}, {0x2A, -5372, -32256}, {0x55, -716, -8},
        {0x70, -120, -688},    {0x7F, 0, -848},       {0x80, 32124, 5504},   {0xAA, 5372, 32256},
        {0xD5, 716, 8},        {0xFF, 0, 848},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.byte));
        EXPECT_EQ(decodeULaw(c.byte), c.ulaw);
        EXPECT_EQ(decodeALaw(c.byte), c.alaw);
    }
    // Both laws are odd-symmetric about the sign bit.
    for (int b = 0; b < 128; ++b) {
        // Pairs each of the 128 low bytes with the same byte plus the top bit, so all 256 are
        // covered. The mu-law pair 0x7F and 0xFF passes because both decode to 0.
        EXPECT_EQ(decodeULaw(uint8_t(b)), -decodeULaw(uint8_t(b | 0x80)));
        EXPECT_EQ(decodeALaw(uint8_t(b)), -decodeALaw(uint8_t(b | 0x80)));
    }
}

// Runs each TEST_P below once for each law. A test calls build() first, pushes packets into src,
// calls run() to move them and end() to finish the stream, then reads what the sink received
// through pcm().
struct TranscoderFixture : ::testing::TestWithParam<bool> {
    // source -> transcoder -> sink; the input is connected first, as the
    // assembly does. The parameter picks A-law.
    void build(unsigned sinkCount, unsigned sinkSize, bool skipFirst = false)
    {
        src = new TestSource("src", aLaw() ? "application/alaw" : "application/ulaw");
        if (aLaw())
            g711 = new ALaw2LinearTranscoder("t", skipFirst);
        else
            g711 = new ULaw2LinearTranscoder("t", skipFirst);
        sink = new TestSink("queue", "audio/linear", sinkCount, sinkSize);
        g.addNode(src);
        g.addNode(g711);
        g.addNode(sink);
        // The first connection is made without comparing media types, the second with the
        // comparison, so the transcoder's output must report audio/linear.
        ASSERT_TRUE(g.connect(src->out, g711->inputPin("input"), true));
        ASSERT_TRUE(g.connect(g711->outputPin("output"), sink->in, false));
    }
    bool aLaw() const { return GetParam(); }
    int16_t decode(uint8_t b) const { return aLaw() ? decodeALaw(b) : decodeULaw(b); }
    std::vector<int16_t> decoded(const std::vector<uint8_t>& bytes) const
    {
        std::vector<int16_t> out;
        for (uint8_t b : bytes)
            out.push_back(decode(b));
        return out;
    }
    // Clears the ready mark because the source pin has no work of its own; process() then runs
    // until a pass does nothing.
    void run()
    {
        src->out->setReady(false);
        g.process();
    }
    void end()
    {
        src->out->setState(PinState::EndOfData);
        g.process();
    }
    std::vector<int16_t> pcm() const { return pcmOf(sink->in->received); }

    Graph g {"g"};
    TestSource* src = nullptr;
    G711Transcoder* g711 = nullptr;
    TestSink* sink = nullptr;
};

TEST_P(TranscoderFixture, EveryByteThroughTheTableWithThePositionCounted)
{
    build(15, 81920);
    std::vector<uint8_t> bytes(256);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i);
    src->push(bytes, 256);
    run();
    ASSERT_EQ(sink->in->received.size(), 1u);
    // Each input byte gives one PCM sample, so 256 bytes end at position 256.
    EXPECT_EQ(sink->in->positions[0], 256u);
    EXPECT_EQ(pcm(), decoded(bytes));
}

TEST_P(TranscoderFixture, GranulesPlacePacketsAcrossLostAndRepeatedOnes)
{
    build(15, 81920);
    const std::vector<uint8_t> a(160, 0x80), b(160, 0x81), c(160, 0x82);
    // A position names the end of its packet. The first c ends at 480 and so starts at 320, which
    // leaves 160 to 320 to be filled with zeros. Its repeat lies wholly in what was already sent
    // and adds nothing. b covers 480 to 640, making 640 samples in all.
    src->push(a, 160);
    src->push(c, 480); // the packet ending at 320 was lost
    src->push(c, 480); // and this one comes twice
    src->push(b, 640);
    run();
    end();
    std::vector<int16_t> expected = decoded(a);
    expected.insert(expected.end(), 160, 0);
    for (const auto* p : {&c, &b}) {
        const auto d = decoded(*p);
        expected.insert(expected.end(), d.begin(), d.end());
    }
    EXPECT_EQ(pcm(), expected);
}

TEST_P(TranscoderFixture, AFullConsumerHoldsThePcmBackInsteadOfDroppingIt)
{
    // The single buffer holds 512 PCM samples, while the eight packets decode to 2400. Their
    // positions follow on without gaps, so no silence is expected in the result.
    build(1, 1024);
    sink->in->hold = true;
    std::vector<uint8_t> all;
    for (int i = 0; i < 8; ++i) {
        const std::vector<uint8_t> p(300, uint8_t(0x80 + i));
        all.insert(all.end(), p.begin(), p.end());
        src->push(p, uint64_t(i + 1) * 300);
    }
    run();
    EXPECT_EQ(g711->input()->connection()->filledCount(), 8u - 2u) << "the transcoder stops taking its input";
    sink->in->hold = false;
    // Lifting the hold does not wake the sink by itself; marking it ready lets the run in end()
    // drain everything that was held back.
    sink->in->setReady(true);
    end();
    EXPECT_EQ(pcm(), decoded(all));
    EXPECT_EQ(sink->in->state(), PinState::EndOfData);
}

TEST_P(TranscoderFixture, SmallOutputBuffersGetEverythingInSeveralSamples)
{
    build(4, 100);
    src->push(std::vector<uint8_t>(160, 0x80), 160);
    run();
    end();
    // A buffer of 100 bytes holds 50 samples, so 160 samples need at least 50 + 50 + 50 + 10. The
    // test does not fix the exact split.
    EXPECT_GE(sink->in->received.size(), 4u);
    EXPECT_EQ(pcm(), std::vector<int16_t>(160, decode(0x80)));
}

TEST_P(TranscoderFixture, SkipFirstDropsTheIdentifyingPacket)
{
    build(15, 81920, true);
    src->push({'u', 'l', 'a', 'w'}, 0);
    // Position 2 counts only these two bytes, so the audio starts at 0 and the skipped packet
    // leaves no silence in its place.
    src->push({0x80, 0x00}, 2);
    run();
    ASSERT_EQ(sink->in->received.size(), 1u);
    EXPECT_EQ(pcm(), (std::vector<int16_t> {decode(0x80), decode(0x00)}));
}

TEST_P(TranscoderFixture, EndOfDataReachesTheSinkWithTheLastPcm)
{
    build(15, 81920);
    // There is no run() before end(), so the data and the end of the stream are both waiting when
    // the graph runs. The sample must still arrive, and must itself be marked as the last.
    src->push({0xFF}, 1);
    end();
    EXPECT_EQ(g711->outputPin("output")->state(), PinState::EndOfData);
    EXPECT_EQ(sink->in->state(), PinState::EndOfData);
    ASSERT_EQ(sink->in->received.size(), 1u);
    EXPECT_TRUE(sink->in->endOfStream.back());
}

// The value false selects mu-law and true A-law; the function turns it into a readable test name.
INSTANTIATE_TEST_SUITE_P(Laws, TranscoderFixture, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "ALaw" : "MuLaw"; });

} // namespace
