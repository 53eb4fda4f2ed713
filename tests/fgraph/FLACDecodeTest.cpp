/*
 * Runs encoded FLAC through the decoder and compares the 16-bit PCM at the sinks, sample for
 * sample, with the signal that went in or with that of a second run. Packets enter through a
 * source's output pin, graph.process() lets the decoder work on them, and its announcement of a
 * channel pin makes the watch's callback attach a sink. The end of the input is set after the last
 * packet and processed as well, and the sinks' final states are checked after that. One test puts
 * the Ogg splitter in front and attaches the decoder itself by callback.
 */
#include "DecoderChain.h"

#include "fgraph/FLACDecodeFilter.h"
#include "fgraph/OggSplitter.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <stdexcept>

using namespace fgtest;

namespace {

// Packets go into the decoder's pool from a source standing in for the
// splitter; each channel pin gets a sink with the given pool.
struct FlacChain : DecoderChain<fg::FLACDecodeFilter> {
    explicit FlacChain(unsigned sinkCount = 15, unsigned sinkSize = 81920, unsigned decodeThreads = 0)
        : DecoderChain("application/flac", "FLACDecode", sinkCount, sinkSize, decodeThreads)
    {
    }

    // One graph run per packet, so a test can stop after some packets and look at the sinks. A
    // failed assertion in push() leaves that call alone; the loop goes on.
    void pushAll(const std::vector<FlacPacket>& packets)
    {
        for (const FlacPacket& p : packets)
            push(p.data);
    }
    std::vector<int32_t> pcm(size_t channel) const { return receivedPcm<int32_t>(sinks.at(channel)->in); }
};

// What the decoder should put out for input of `bits` bits: narrower samples are scaled up, wider
// ones lose their low bits without rounding. At 8 bits 100 becomes 100 * 256 = 25600; at 24 bits
// 1000 becomes 1000 >> 8 = 3.
std::vector<int32_t> scaledTo16(const std::vector<int32_t>& v, unsigned bits)
{
    std::vector<int32_t> out;
    // Multiplied rather than shifted left, since samples may be negative. The right shift rounds
    // those down, so -1 at 24 bits stays -1.
    for (int32_t x : v)
        out.push_back(bits > 16 ? x >> (bits - 16) : x * (1 << (16 - bits)));
    return out;
}

TEST(FLACDecode, DecodesEveryChannelAndWidthToExact16BitSamples)
{
    const struct {
        unsigned channels;
        unsigned bits;
    } cases[] = {{1, 16}, {2, 16}, {1, 8}, {1, 24}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.channels) + " channels of " + std::to_string(c.bits) + " bits");
        std::vector<std::vector<int32_t>> input;
        for (unsigned ch = 0; ch < c.channels; ++ch)
            input.push_back(flacSignal(4096 * 3 + 1000, c.bits, ch + 1));
        const auto packets = FlacPacketizer::encode(input, c.bits);
        FlacChain chain;
        chain.pushAll(packets);
        chain.endInput();

        ASSERT_EQ(chain.sinks.size(), c.channels);
        for (unsigned ch = 0; ch < c.channels; ++ch) {
            const fg::Pin* pin = chain.decoder->outputPin("ch" + std::to_string(ch));
            ASSERT_NE(pin, nullptr);
            EXPECT_EQ(pin->mediaType().name, "audio/linear");
            EXPECT_EQ(pin->mediaType().sampleRate, 8000);
            EXPECT_EQ(chain.pcm(ch), scaledTo16(input[ch], c.bits));
            // A sample goes out when the packet is used up; its position
            // counts the 8 kHz samples up to its end.
            const TestInputPin* in = chain.sinks[ch]->in;
            // Three full blocks of 4096 end at 12288, and the last adds 1000 to reach 13288, the
            // length of the signal.
            EXPECT_EQ(in->positions, (std::vector<uint64_t> {4096, 8192, 12288, 13288}));
            EXPECT_EQ(in->received.back().size(), 1000u * 2);
            EXPECT_EQ(in->state(), fg::PinState::EndOfData);
        }
    }
}

TEST(FLACDecode, FollowsTheFramesChannelsWhateverTheStreamInformationSays)
{
    auto packets = FlacPacketizer::encode({flacSignal(5000, 16, 1), flacSignal(5000, 16, 2)}, 16);
    // Mapping prefix, "fLaC" and the block header come before the stream
    // information; its byte 12 holds the channel count less one in bits 1-3.
    packets[0].data[9 + 4 + 4 + 12] &= static_cast<uint8_t>(~0x0E);
    FlacChain chain;
    chain.pushAll(packets);
    chain.endInput();

    // Stereo is stored as 1, so with the bits cleared the header claims 0 + 1 = 1 channel while
    // the frames still carry two. Output laid out by the header would lose the second.
    ASSERT_EQ(chain.sinks.size(), 2u);
    EXPECT_EQ(chain.pcm(0), flacSignal(5000, 16, 1));
    EXPECT_EQ(chain.pcm(1), flacSignal(5000, 16, 2));
}

// An exception must not unwind through libFLAC's C code from one of its callbacks, so the refusal
// may be raised only once the library call is over. What follows the catch shows that the decoder
// still works.
TEST(FLACDecode, RaisesNoHandlerOnlyAfterLibflacHasReturned)
{
    FlacChain chain;
    chain.refuse = true;
    const auto packets = FlacPacketizer::encode({flacSignal(5000, 16, 1)}, 16);
    // Pushed without process(), which has to run inside the try block. This packet holds the
    // stream information, and it is enough to get ch0 announced.
    ASSERT_TRUE(chain.source->push(packets[0].data));
    try {
        chain.graph.process();
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "No handler for pin: ch0");
    }
    // The decoder is left in one piece: the rest of the stream decodes into
    // nothing, and the graph ends and goes away cleanly.
    chain.pushAll({packets.begin() + 1, packets.end()});
    chain.endInput();
    EXPECT_EQ(chain.decoder->outputPin("ch0")->state(), fg::PinState::EndOfData);
}

// A block that finds no free sample has to wait for one: ten blocks of 4096 samples meet a sink
// pool of two.
TEST(FLACDecode, PausesWhileTheConsumerIsFullInsteadOfDroppingBlocks)
{
    const auto input = flacSignal(4096 * 10, 16, 3);
    const auto packets = FlacPacketizer::encode({input}, 16);
    FlacChain chain(2, 81920);
    chain.pushAll({packets.begin(), packets.begin() + 2});
    ASSERT_EQ(chain.sinks.size(), 1u);
    TestInputPin* in = chain.sinks[0]->in;
    in->hold = true;
    testing::internal::CaptureStdout();
    chain.pushAll({packets.begin() + 2, packets.end()});
    in->hold = false;
    in->setReady(true);
    // The graph runs with blocks still waiting and the end already set; the end must not overtake
    // them.
    chain.endInput();
    const std::string out = testing::internal::GetCapturedStdout();

    EXPECT_EQ(out.find("No samples for FLAC output!"), std::string::npos) << out;
    EXPECT_EQ(chain.pcm(0), input);
    EXPECT_EQ(in->state(), fg::PinState::EndOfData);
}

TEST(FLACDecode, FramesLargerThanItsInputSamplesArriveWholeThroughTheSplitter)
{
    // Stereo noise does not compress: each 4096-frame block takes about 16 KB.
    const std::vector<std::vector<int32_t>> input {flacSignal(4096 * 6, 16, 1, true), flacSignal(4096 * 6, 16, 2, true)};
    const auto packets = FlacPacketizer::encode(input, 16);
    size_t largest = 0;
    OggWriter w;
    for (size_t i = 0; i < packets.size(); ++i) {
        largest = std::max(largest, packets[i].data.size());
        w.packet(5, packets[i].data, packets[i].frame ? static_cast<int64_t>(packets[i].firstSample) : 0,
                 i + 1 == packets.size());
    }
    // Guards the premise: if every packet came out small, the test would pass without trying an
    // oversized frame.
    ASSERT_GT(largest, 12288u);

    fg::Graph graph("test");
    auto* source = new TestSource("reader", "application/ogg");
    auto* ogg = new fg::OggSplitter("ogg");
    graph.addNode(source);
    graph.addNode(ogg);
    graph.connect(source->out, ogg->input(), false);
    std::vector<TestSink*> sinks;
    RecordingWatch watch;
    // Called for the splitter's pin and, once that has brought in a decoder, for the channel pins
    // too, so the graph grows while data flows. The media type tells the two apart.
    watch.onPinAdded = [&](fg::FilterNode*, fg::Pin* pin) {
        if (pin->mediaType().name == "application/flac") {
            auto* dec = new fg::FLACDecodeFilter("FLACDecode");
            graph.addNode(dec);
            return graph.connect(pin, dec->input(), false);
        }
        auto* sink = new TestSink("queue-" + pin->name(), "audio/linear", 15, 81920);
        graph.addNode(sink);
        sinks.push_back(sink);
        return graph.connect(pin, sink->in, false);
    };
    graph.watch = &watch;
    const Bytes bytes = w.bytes();
    // A packet of more than 12288 bytes is spread over at least two of these blocks, so it has to
    // be put together across runs of the graph.
    for (size_t off = 0; off < bytes.size(); off += 8192) {
        ASSERT_TRUE(source->push(Bytes(bytes.begin() + static_cast<long>(off),
                                       bytes.begin() + static_cast<long>(std::min(off + 8192, bytes.size())))));
        graph.process();
    }
    source->out->setState(fg::PinState::EndOfData);
    graph.process();

    ASSERT_EQ(sinks.size(), 2u);
    for (size_t ch = 0; ch < 2; ++ch) {
        EXPECT_EQ(receivedPcm<int32_t>(sinks[ch]->in), input[ch]) << "channel " << ch;
        EXPECT_EQ(sinks[ch]->in->state(), fg::PinState::EndOfData);
    }
}

TEST(FLACDecode, WorkerThreadsGiveTheSamePcmAndWarningsAsTheGraphThread)
{
    // 1024-sample frames, so that a few seconds make many batches.
    const std::vector<std::vector<int32_t>> input {flacSignal(1024 * 150 + 300, 16, 1), flacSignal(1024 * 150 + 300, 16, 2)};
    // At 44.1 kHz the workers also place and convert the frames.
    for (const unsigned rate : {8000u, 44100u}) {
        SCOPED_TRACE(rate);
        const auto clean = FlacPacketizer::encode(input, 16, 1024, rate);
        const auto mono = FlacPacketizer::encode({input[0]}, 16, 1024, rate);
        size_t firstFrame = 0;
        while (!clean[firstFrame].frame)
            ++firstFrame;
        using Damage = std::function<void(std::vector<FlacPacket>&)>;
        // `warns` stands for exactly one warning in the whole run; a mere gap between frames
        // raises none.
        const struct {
            const char* what;
            bool warns;
            Damage damage;
        } cases[] = {
            {"clean", false, [](auto&) {}},
            {"a byte changed in a frame", true, [&](auto& p) { p[firstFrame + 40].data[30] ^= 0x5A; }},
            {"a frame cut short", true, [&](auto& p) { p[firstFrame + 41].data.resize(p[firstFrame + 41].data.size() / 2); }},
            {"a frame lost", false, [&](auto& p) { p.erase(p.begin() + long(firstFrame) + 60); }},
            {"every seventh frame lost", false, [&](auto& p) {
                 // Each erase moves the rest down by one, so a step of 6 is 7 in the original
                 // numbering: offset 3, then 9, which was 10, then 15, which was 17. That drops 22
                 // of the 151 frames, the short last one among them.
                 for (size_t i = firstFrame + 3; i < p.size(); i += 6)
                     p.erase(p.begin() + long(i));
             }},
            {"garbage after a frame", true,
             [&](auto& p) { p[firstFrame + 70].data.insert(p[firstFrame + 70].data.end(), 40, 0x33); }},
            {"two frames in one packet", false, [&](auto& p) {
                 auto& a = p[firstFrame + 80].data;
                 const auto& b = p[firstFrame + 81].data;
                 a.insert(a.end(), b.begin(), b.end());
                 p.erase(p.begin() + long(firstFrame) + 81);
             }},
            {"a second channel that joins later", false, [&](auto& p) {
                 // The headers and the first 50 frames become mono, so the second channel turns up
                 // in mid-stream. The check makes sure that the mono stream has no more header
                 // packets than the stereo one, or the cut would fall elsewhere.
                 ASSERT_TRUE(mono[firstFrame].frame);
                 std::copy(mono.begin(), mono.begin() + long(firstFrame) + 50, p.begin());
             }},
            {"an empty packet", true, [&](auto& p) { p.insert(p.begin() + long(firstFrame) + 90, FlacPacket {}); }},
            {"garbage for a packet", true, [&](auto& p) { p.insert(p.begin() + long(firstFrame) + 100, FlacPacket {Bytes(300, 0xA5)}); }},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            auto packets = clean;
            c.damage(packets);
            std::vector<int32_t> pcm[2];
            std::vector<std::string> warnings[2];
            for (unsigned threads : {0u, 3u}) {
                FlacChain chain(15, 81920, threads);
                chain.pushAll(packets);
                // Should the decoder stay on the graph's thread in both runs, the comparison below
                // would prove nothing. At 8000 Hz the workers have nothing to convert, so placing
                // stays out of the pool.
                EXPECT_EQ(chain.decoder->input()->decodingInPool(), threads > 0);
                EXPECT_EQ(chain.decoder->input()->placingInPool(), threads > 0 && rate != 8000);
                chain.endInput();
                ASSERT_EQ(chain.sinks.size(), 2u);
                pcm[threads > 0] = chain.pcm(0);
                const auto right = chain.pcm(1);
                pcm[threads > 0].insert(pcm[threads > 0].end(), right.begin(), right.end());
                warnings[threads > 0] = chain.watch.warnings;
                for (const TestSink* sink : chain.sinks)
                    EXPECT_EQ(sink->in->state(), fg::PinState::EndOfData);
            }
            EXPECT_EQ(pcm[1], pcm[0]);
            EXPECT_EQ(warnings[1], warnings[0]);
            EXPECT_EQ(warnings[0].size(), c.warns ? 1u : 0u);
            // Gaps have to be filled to pass: with every seventh frame lost, 2 * 129 = 258 frames
            // of real audio are left, under the 280 asked for. The product before the division is
            // 2293760000, which fits unsigned but not a 32-bit int, hence the 2u.
            EXPECT_GT(pcm[0].size(), 2u * 140 * 1024 * 8000 / rate);
        }
    }
}

} // namespace
