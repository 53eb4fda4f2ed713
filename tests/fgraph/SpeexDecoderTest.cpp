/*
 * Checks the Speex decoder against a reference decode of the same packets, sample for sample,
 * along with its positions, pin states and warnings. Each stream starts with its header packet: an
 * accepted header makes the decoder announce its output, and only then is there a sink to look at.
 * Audio packets follow with granule positions that tell where their samples end, and the end of
 * the input brings out what is still owed. The threaded runs are measured against one on the
 * graph's own thread.
 */
#include "DecoderChain.h"

#include "fgraph/SpeexDecoder.h"

#include <gtest/gtest.h>

#include <functional>

using namespace fgtest;

namespace {

// Packets go straight into the decoder's pool, as the splitter would put
// them; the decoder's output goes to a sink with the given pool.
struct SpeexChain : DecoderChain<fg::SpeexDecoder> {
    explicit SpeexChain(unsigned sinkCount = 15, unsigned sinkSize = 81920, unsigned decodeThreads = 0)
        : DecoderChain("application/speex", "speexdec", sinkCount, sinkSize, decodeThreads)
    {
    }

    // Null until the header has announced the output.
    TestSink* sink() const { return sinks.empty() ? nullptr : sinks.front(); }
    // Only for a stream whose header was accepted: without a sink this would go through a null
    // pointer.
    std::vector<int16_t> pcm() const { return receivedPcm(sink()->in); }
    // Audio packets stamped as the splitter would: each with the granule
    // position of its last sample.
    // A short last packet ends at `total`.
    void pushAudio(const std::vector<Bytes>& audio, int framesPerPacket, uint64_t total = UINT64_MAX)
    {
        // At three frames a packet, a full packet covers 480 samples. For 301 frames the 101st
        // stamp would be 48480, and `total` brings it down to 48160. The 160 fits narrowband
        // alone.
        for (size_t i = 0; i < audio.size(); ++i)
            push(audio[i], std::min<uint64_t>((i + 1) * 160 * static_cast<uint64_t>(framesPerPacket), total));
    }
};

TEST(SpeexDecoder, DecodesEveryFrameOfEveryPacketLikeLibspeexAndSkipsTheHeaders)
{
    SpeexChain c;
    SpeexStream s = encodeSpeex(testSignal(160 * 301), 3, 2);
    c.push(s.header);
    c.push(s.comment);
    // The stream was encoded with two extra headers, so these two packets follow the comment and
    // must not be decoded as audio.
    c.push(bytesOf("first extra header"));
    c.push(bytesOf("second extra header"));
    c.pushAudio(s.audio, 3, 160 * 301);
    c.endInput();

    ASSERT_NE(c.sink(), nullptr);
    EXPECT_EQ(c.watch.announced, std::vector<std::string> {"speexdec:output"});
    EXPECT_EQ(c.decoder->output()->mediaType().name, "audio/linear");
    const std::vector<int16_t> expected = referenceSpeexDecode(s.audio, 3);
    ASSERT_EQ(expected.size(), 160u * 301);
    EXPECT_EQ(c.pcm(), expected);
    EXPECT_EQ(c.sink()->in->state(), fg::PinState::EndOfData);
}

TEST(SpeexDecoder, GathersPcmIntoFullSamplesAndFlushesTheRestWhenItsInputRunsDry)
{
    // One frame per packet and no comment packet, as older recorders write.
    SpeexChain c;
    // With no comment packet, the first audio packet comes where a comment would and must not be
    // skipped.
    SpeexStream s = encodeSpeex(testSignal(160 * 300), 1);
    c.push(s.header);
    // All of it in the decoder's pool before it runs, as when the reader
    // hands on a large block.
    for (size_t i = 0; i < s.audio.size(); ++i)
        ASSERT_TRUE(c.source->push(s.audio[i], (i + 1) * 160));
    c.graph.process();
    // The decoder's delay is off the front.
    const uint64_t delay = speexDecoderDelay();
    // 300 frames are 48000 samples or 96000 bytes: one full sink sample of 81920 and 14080 left
    // over, less the delay at 2 bytes a sample. The second goes out because the input has run dry,
    // not because it is full.
    ASSERT_EQ(c.sink()->in->received.size(), 2u);
    EXPECT_EQ(c.sink()->in->received[0].size(), 81920u);
    EXPECT_EQ(c.sink()->in->received[1].size(), 14080u - 2 * delay);
    EXPECT_EQ(c.sink()->in->positions, (std::vector<uint64_t> {40960u, 48000u - delay}));

    // At the end it is made up for in silence.
    c.endInput();
    // The third sample adds the missing `delay` samples, so the last position is again the 48000
    // of the granules.
    ASSERT_EQ(c.sink()->in->received.size(), 3u);
    EXPECT_EQ(c.sink()->in->positions.back(), 48000u);
    EXPECT_EQ(c.pcm(), referenceSpeexDecode(s.audio, 1));
    EXPECT_EQ(c.decoder->output()->state(), fg::PinState::EndOfData);
    EXPECT_EQ(c.sink()->in->state(), fg::PinState::EndOfData);
}

TEST(SpeexDecoder, DistrustsTheHeader)
{
    auto patched = [](size_t offset, int32_t value) {
        Bytes h = encodeSpeex({}, 1).header;
        // Little-endian, as the header stores its fields. Through the cast to unsigned, -1 becomes
        // four bytes of 0xFF.
        for (int i = 0; i < 4; ++i)
            h[offset + i] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
        return h;
    };
    const Bytes good = encodeSpeex({}, 1).header;
    // A plausible but wrong frame size does no harm, as the PCM must still match the reference;
    // zero, negative or huge values make the decoder refuse the header.
    const struct {
        const char* what;
        Bytes header;
        bool decoded;
    } cases[] = {
        {"frame size smaller than the decoder's", patched(56, 20), true},
        {"frame size of a wider mode", patched(56, 320), true},
        {"too short", Bytes(good.begin(), good.begin() + 60), false},
        {"not a header", Bytes(80, 'x'), false},
        {"zero frame size", patched(56, 0), false},
        {"absurd frame size", patched(56, 1 << 30), false},
        {"negative frames per packet", patched(64, -1), false},
        {"absurd frames per packet", patched(64, 1 << 30), false},
        {"absurd extra headers", patched(68, 1 << 30), false},
    };
    const SpeexStream s = encodeSpeex(testSignal(160 * 20), 1);
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        SpeexChain c;
        c.push(k.header);
        // push() asserts that the source can still hand on its packets, so a refused stream has to
        // be drained and not left to fill the pool.
        c.pushAudio(s.audio, 1);
        c.endInput();
        EXPECT_EQ(c.decoder->input()->state(), fg::PinState::EndOfData);
        if (!k.decoded) {
            EXPECT_EQ(c.decoder->output(), nullptr);
            continue;
        }
        ASSERT_NE(c.sink(), nullptr);
        EXPECT_EQ(c.pcm(), referenceSpeexDecode(s.audio, 1));
    }
}

// While the sink holds its samples, its pool has room for 2 * 500 = 1000 samples of PCM, and the
// stream makes 160 * 40 = 6400. The rest has to be kept, not dropped.
TEST(SpeexDecoder, KeepsThePcmWhenTheConsumerIsFullAndGoesOnWhenItFreesASample)
{
    SpeexChain c(2, 1000); // a little over three frames per sample
    SpeexStream s = encodeSpeex(testSignal(160 * 40), 2);
    c.push(s.header);
    c.sink()->in->hold = true;
    testing::internal::CaptureStdout();
    c.push(s.comment);
    c.pushAudio(s.audio, 2); // returns: the decoder waits instead of spinning
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Failed to grab sample!\n"), std::string::npos);
    EXPECT_LT(c.pcm().size(), 160u * 40);

    // The input ends while PCM is still waiting for room; it is all
    // delivered before the output ends.
    c.sink()->in->hold = false;
    c.sink()->in->setReady(true);
    testing::internal::CaptureStdout();
    c.endInput();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(c.pcm(), referenceSpeexDecode(s.audio, 2));
    EXPECT_TRUE(c.sink()->in->endOfStream.back());
    EXPECT_EQ(c.decoder->output()->state(), fg::PinState::EndOfData);
    EXPECT_EQ(c.sink()->in->state(), fg::PinState::EndOfData);
}

TEST(SpeexDecoder, AWorkerThreadGivesTheSamePcmAndWarningsAsTheGraphThread)
{
    using Damage = std::function<void(std::vector<Bytes>&, std::vector<uint64_t>&)>;
    const struct {
        const char* what;
        int mode;
        int framesPerPacket;
        bool warns;
        Damage damage;
    } cases[] = {
        {"narrowband", 0, 1, false, [](auto&, auto&) {}},
        {"wideband, three frames a packet", 1, 3, false, [](auto&, auto&) {}},
        {"ultra-wideband", 2, 1, false, [](auto&, auto&) {}},
        {"wideband, a packet of garbage", 1, 1, true, [](auto& p, auto&) { p[300] = Bytes(60, 0xFF); }},
        {"ultra-wideband, packets lost", 2, 2, false, [](auto& p, auto& g) {
             // Packets and positions are erased together; the jump in the positions is what shows
             // the loss.
             p.erase(p.begin() + 150, p.begin() + 160);
             g.erase(g.begin() + 150, g.begin() + 160);
         }},
        {"narrowband, an empty packet", 0, 1, false, [](auto& p, auto& g) {
             p.insert(p.begin() + 200, Bytes {});
             g.insert(g.begin() + 200, UINT64_MAX);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The frame doubles with the sampling rate from mode to mode: 160, 320 and 640 samples,
        // each 20 ms.
        const size_t frame = 160u << c.mode;
        const SpeexStream s = encodeSpeex(testSignal(frame * 1000), c.framesPerPacket, 0, c.mode);
        std::vector<Bytes> audio = s.audio;
        std::vector<uint64_t> granules;
        // Stamps count at the stream's own rate. For ultra-wideband with two frames a packet the
        // 500th is 500 * 1280 = 640000, and the shift by 2 below makes that 160000 samples at 8000
        // Hz, the lost packets included.
        for (size_t i = 0; i < audio.size(); ++i)
            granules.push_back((i + 1) * frame * size_t(c.framesPerPacket));
        c.damage(audio, granules);
        // The third run gives the worker little room, three samples of 2000 bytes, so decoded PCM
        // has to wait for the sink's pool.
        const struct {
            unsigned threads, sinkCount, sinkSize;
        } runs[] = {{0, 15, 81920}, {1, 15, 81920}, {1, 3, 2000}};
        std::vector<int16_t> pcm[3];
        std::vector<std::string> warnings[3];
        for (size_t r = 0; r < 3; ++r) {
            SpeexChain chain(runs[r].sinkCount, runs[r].sinkSize, runs[r].threads);
            chain.push(s.header);
            chain.push(s.comment);
            // Without this check the comparison could pass with the worker never used.
            EXPECT_EQ(chain.decoder->input()->decodingOnWorker(), runs[r].threads > 0);
            // Many packets in the decoder's pool at once, as from a large
            // block of the file: more than the worker may hold.
            testing::internal::CaptureStdout();
            for (size_t i = 0; i < audio.size(); ++i) {
                ASSERT_TRUE(chain.source->push(audio[i], granules[i]));
                // A stream of fewer than 500 packets is left whole for endInput().
                if (i % 500 == 499)
                    chain.graph.process();
            }
            chain.endInput();
            testing::internal::GetCapturedStdout();
            ASSERT_NE(chain.sink(), nullptr);
            EXPECT_EQ(chain.sink()->in->state(), fg::PinState::EndOfData);
            pcm[r] = chain.pcm();
            warnings[r] = chain.watch.warnings;
        }
        // At 8000 Hz, the stream's whole length.
        EXPECT_EQ(pcm[0].size(), granules.back() >> c.mode);
        EXPECT_EQ(pcm[1], pcm[0]);
        EXPECT_EQ(pcm[2], pcm[0]);
        EXPECT_EQ(warnings[1], warnings[0]);
        EXPECT_EQ(warnings[2], warnings[0]);
        EXPECT_EQ(warnings[0].size(), c.warns ? 1u : 0u);
    }
}

TEST(SpeexCommentPacket, IsRecognisedByItsLayout)
{
    // The lengths inside a comment packet must come out exactly at its end, so one byte more or
    // less is enough to refuse it.
    const Bytes comment = encodeSpeex({}, 1).comment;
    EXPECT_TRUE(fg::isSpeexCommentPacket(comment.data(), comment.size()));
    const Bytes longer = [&] {
        Bytes b = comment;
        b.push_back(0);
        return b;
    }();
    EXPECT_FALSE(fg::isSpeexCommentPacket(longer.data(), longer.size()));
    EXPECT_FALSE(fg::isSpeexCommentPacket(comment.data(), comment.size() - 1));
    // An empty vendor string, then a count of 4294967295 entries with no bytes behind it: the
    // count alone must not be believed.
    const Bytes hugeCount {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_FALSE(fg::isSpeexCommentPacket(hugeCount.data(), hugeCount.size()));
    // An audio packet taken for a comment would be missing from the PCM.
    for (const Bytes& audio : encodeSpeex(testSignal(160 * 10), 1).audio)
        EXPECT_FALSE(fg::isSpeexCommentPacket(audio.data(), audio.size()));
}

} // namespace
