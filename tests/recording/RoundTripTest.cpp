// Recordings written by the recording writer, decoded through the graph the
// way a download decodes them, compared with what the codecs give on their
// own.

#include "RecordingDecoder.h"

#include "tests/fgraph/CodecFixtures.h"
#include "tools/EventStreamEncoder.h"
#include "tools/FlacStreamEncoder.h"
#include "tools/RecordingWriter.h"
#include "tools/SignalGenerator.h"
#include "tools/SpeexStreamEncoder.h"
#include "tools/ULawStreamEncoder.h"

#include <gtest/gtest.h>

using rectest::RecordingDecoder;
using rectest::samplesOf;

namespace {

// Expands the audio packets byte by byte, one sample for each byte. The header packets are
// skipped, so a graph that decodes the identifier as sound produces a longer leg and fails.
std::vector<int16_t> muLawDecoded(const rec::EncodedStream& s)
{
    std::vector<int16_t> out;
    for (size_t i = s.headerPackets; i < s.packets.size(); ++i)
        for (uint8_t b : s.packets[i].data)
            out.push_back(rec::ULawStreamEncoder::decodeSample(b));
    return out;
}

// The packets stay separate instead of being joined, because Speex data has to be handed to its
// decoder packet by packet.
std::vector<fgtest::Bytes> audioPackets(const rec::EncodedStream& s)
{
    std::vector<fgtest::Bytes> out;
    for (size_t i = s.headerPackets; i < s.packets.size(); ++i)
        out.push_back(s.packets[i].data);
    return out;
}

TEST(RoundTrip, MuLawLegsStatusEventsAndCallDetailRecord)
{
    rec::RecordingWriter writer;
    // add returns the index under which the writer keeps the stream. The comparison below uses it
    // to fetch the packets that were really written.
    const size_t left = writer.add(rec::ULawStreamEncoder().encode(rec::SignalGenerator::sweep(200, 3000, 3.3)));
    const size_t right = writer.add(rec::ULawStreamEncoder().encode(rec::SignalGenerator::noise(3.3, 8000)));
    // Two of the four events share the time 1.25. The recording merges them into one event with
    // the texts on separate lines, so three are expected.
    writer.add(rec::EventStreamEncoder::status({{0.5, u"Ringing"},
                                                {1.25, u"Verbunden mit M\u00fcller"},
                                                {1.25, u"Aufnahme \u263a"},
                                                {3.2, u"Hangup"}}));
    writer.add(rec::EventStreamEncoder::cdr({"caller=100;", "callee=200;", "duration=3"}));
    const std::vector<uint8_t> file = writer.bytes();

    // The reader's blocks, and blocks that cut pages into many pieces.
    for (size_t block : {size_t(8192), size_t(997)}) {
        SCOPED_TRACE(block);
        // A fresh decoder for each block size. Both runs must give the same result, since the way
        // the bytes are cut is no property of the recording.
        RecordingDecoder g;
        g.run(file, block);

        ASSERT_EQ(size_t(g.recording->legCount()), 2u);
        // No click in front: the identifying packet is not audio.
        EXPECT_EQ(samplesOf(g.leg(0)), muLawDecoded(writer.stream(left)));
        EXPECT_EQ(samplesOf(g.leg(1)), muLawDecoded(writer.stream(right)));

        ASSERT_TRUE(g.recording->hasEventStream());
        const auto& events = g.recording->events().events();
        ASSERT_EQ(events.size(), 3);
        EXPECT_DOUBLE_EQ(events[0].time, 0.5);
        EXPECT_EQ(events[0].text, "Ringing");
        EXPECT_DOUBLE_EQ(events[1].time, 1.25);
        // The same characters as in the input above, written as UTF-8 bytes: C3 BC is U+00FC and
        // E2 98 BA is U+263A.
        EXPECT_EQ(events[1].text, QString::fromUtf8("Verbunden mit M\xC3\xBCller\nAufnahme \xE2\x98\xBA"));
        EXPECT_DOUBLE_EQ(events[2].time, 3.2);
        EXPECT_EQ(events[2].text, "Hangup");

        EXPECT_EQ(g.recording->cdr(), "caller=100;callee=200;duration=3");
    }
}

TEST(RoundTrip, SpeexDecodesLikeLibspeexOnTheSamePackets)
{
    const struct {
        int framesPerPacket;
        // The second case puts three frames in a packet and adds two extra headers, so the audio
        // begins at the fifth packet instead of the third.
        int extraHeaders;
    } cases[] = {{1, 0}, {3, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.framesPerPacket);
        rec::SpeexStreamEncoder::Options options;
        options.framesPerPacket = c.framesPerPacket;
        options.extraHeaders = c.extraHeaders;
        rec::RecordingWriter writer;
        const size_t leg = writer.add(rec::SpeexStreamEncoder(options).encode(rec::SignalGenerator::sweep(300, 3400, 7.1)));
        // An event stream next to the audio shows that a Speex leg doesn't keep the other streams
        // from being read.
        writer.add(rec::EventStreamEncoder::status({{7.0, u"Hangup"}}));
        RecordingDecoder g;
        g.run(writer.bytes());

        const auto expected = fgtest::referenceSpeexDecode(audioPackets(writer.stream(leg)), c.framesPerPacket);
        // Makes sure the reference itself is complete. 7.1 s are 355 frames; at three to a packet
        // they fill 119 packets, so pcm is padded to 357 frames or 57120 samples.
        ASSERT_EQ(expected.size(), writer.stream(leg).pcm[0].size());
        // Exact equality is fair for a lossy codec here, because the expectation is decoded from
        // the very same packets.
        EXPECT_EQ(samplesOf(g.leg(0)), expected);
        ASSERT_EQ(g.recording->events().size(), 1);
        EXPECT_EQ(g.recording->events().at(0).text, "Hangup");
    }
}

TEST(RoundTrip, FlacComesOutExactInEveryLayout)
{
    const struct {
        const char* what;
        unsigned bits;
        bool stereo;
        bool noise; // stereo noise makes frames larger than the decoder's input samples
    } cases[] = {
        {"mono 16-bit", 16, false, false},
        {"stereo noise", 16, true, true},
        {"mono 8-bit", 8, false, false},
        {"mono 24-bit", 24, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        rec::FlacStreamEncoder::Options options;
        options.bitsPerSample = c.bits;
        // The signals are 16-bit whatever the stored width. The encoder fits them to 8 or 24 bits,
        // and the legs are 16-bit again.
        std::vector<std::vector<int16_t>> channels {c.noise ? rec::SignalGenerator::noise(4.3, 32767, 1)
                                                            : rec::SignalGenerator::sine(440, 4.3)};
        if (c.stereo)
            channels.push_back(rec::SignalGenerator::noise(4.3, 32767, 2));
        rec::RecordingWriter writer;
        const size_t leg = writer.add(rec::FlacStreamEncoder(options).encode(channels));
        RecordingDecoder g;
        g.run(writer.bytes());

        const rec::EncodedStream& s = writer.stream(leg);
        // One leg for each channel: one for the mono layouts, two for stereo.
        ASSERT_EQ(size_t(g.recording->legCount()), s.pcm.size());
        for (size_t ch = 0; ch < s.pcm.size(); ++ch)
            EXPECT_EQ(samplesOf(g.leg(int(ch))), s.pcm[ch]) << "channel " << ch;
    }
}

} // namespace
