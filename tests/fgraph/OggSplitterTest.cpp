/*
 * Runs an Ogg splitter inside a small filter graph and checks which packets, positions and end
 * flags reach the consumer of each stream. Pages built by an OggWriter go in through a source in
 * blocks, and the graph runs after each block. When the splitter announces a stream, the watch
 * callback looks its name up in `pools` and connects a recording sink if it is listed, so a test
 * has to fill `pools` before it feeds anything. The tests then compare what the sinks recorded,
 * for whole streams as well as for damaged pages, full pools and packets larger than a sample.
 */
#include "CodecFixtures.h"
#include "TestNodes.h"

#include "fgraph/OggSplitter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

using namespace fgtest;

namespace {

// Bytes count up from the tag and wrap after 255, so tag 250 with size 8 gives 250 to 255, then 0
// and 1. Different tags make a lost or swapped packet show up in a comparison.
Bytes packetBytes(uint8_t tag, size_t size)
{
    Bytes b(size);
    for (size_t i = 0; i < size; ++i)
        b[i] = static_cast<uint8_t>(tag + i);
    return b;
}

class OggSplitterTest : public ::testing::Test {
protected:
    OggSplitterTest()
        : graph("test")
        , source(new TestSource("reader", "application/ogg"))
        , ogg(new fg::OggSplitter("ogg"))
    {
        graph.addNode(source);
        graph.addNode(ogg);
        graph.connect(source->out, ogg->input(), false);
        graph.watch = &watch;
        // Streams listed in `pools` get a sink with that pool; the rest
        // stay unconnected.
        watch.onPinAdded = [this](fg::FilterNode*, fg::Pin* pin) {
            // The sink is connected before the callback returns, so even the packet that names the
            // stream can reach it. Returning false leaves the pin without a consumer.
            const auto it = pools.find(pin->name());
            if (it == pools.end())
                return false;
            auto* sink = new TestSink("sink-" + pin->name(), pin->mediaType().name, it->second.first, it->second.second);
            graph.addNode(sink);
            graph.connect(pin, sink->in, false);
            sinks[pin->name()] = sink;
            return true;
        };
    }

    // The way the reader delivers: blocks of at most 8192 bytes, a pass each.
    void feed(const Bytes& bytes)
    {
        for (size_t off = 0; off < bytes.size(); off += 8192) {
            const size_t n = std::min<size_t>(8192, bytes.size() - off);
            // A push fails when the source has no free sample, hence the graph run after each
            // block. The assertion leaves only this helper, not the calling test.
            ASSERT_TRUE(source->push(Bytes(bytes.begin() + static_cast<long>(off), bytes.begin() + static_cast<long>(off + n))));
            graph.process();
        }
    }
    // Marks the end on the source's pin, then runs the graph once more so that the end can travel
    // through the splitter to the sinks behind what is still queued.
    void endInput()
    {
        source->out->setState(fg::PinState::EndOfData);
        graph.process();
    }

    fg::Graph graph;
    RecordingWatch watch;
    TestSource* source;
    fg::OggSplitter* ogg;
    // Stream name to the number of samples in the sink's pool and the size of each in bytes.
    std::map<std::string, std::pair<unsigned, unsigned>> pools;
    // Filled by the callback. Looking up a stream that got no sink with [] yields a null pointer.
    std::map<std::string, TestSink*> sinks;
};

TEST_F(OggSplitterTest, AnnouncesStreamsInOrderAndRoutesTheirPackets)
{
    pools = {{"speex", {512, 200}}, {"x-zev-status", {15, 1024}}};
    OggWriter w;
    std::vector<Bytes> voice {bytesOf("Speex   1.2")}, events {bytesOf("x-zev-status")};
    std::vector<uint64_t> voiceGranules {0}, eventGranules {0};
    w.packet(1, voice[0], 0);
    w.packet(2, events[0], 0);
    for (int i = 1; i <= 30; ++i) {
        voice.push_back(packetBytes(static_cast<uint8_t>(i), 38));
        // Each voice packet stands for 160 units, so packet 30 ends at 4800. The events written
        // after packets 10, 20 and 30 carry 1600, 3200 and 4800.
        voiceGranules.push_back(160u * i);
        w.packet(1, voice.back(), 160 * i, i == 30);
        if (i % 10 == 0) {
            events.push_back(packetBytes(static_cast<uint8_t>(100 + i), 12));
            eventGranules.push_back(160u * i);
            w.packet(2, events.back(), 160 * i);
        }
    }
    feed(w.bytes());

    EXPECT_EQ(watch.announced, (std::vector<std::string> {"ogg:speex", "ogg:x-zev-status"}));
    EXPECT_EQ(ogg->outputPin("speex")->mediaType().name, "application/speex");
    EXPECT_EQ(ogg->outputPin("x-zev-status")->mediaType().name, "application/x-zev-status");
    EXPECT_EQ(sinks["speex"]->in->received, voice);
    EXPECT_EQ(sinks["speex"]->in->positions, voiceGranules);
    EXPECT_EQ(sinks["x-zev-status"]->in->received, events);
    EXPECT_EQ(sinks["x-zev-status"]->in->positions, eventGranules);
    // The flag travels with the last packet; the pins end with the input.
    EXPECT_TRUE(sinks["speex"]->in->endOfStream.back());
    EXPECT_EQ(std::count(sinks["speex"]->in->endOfStream.begin(), sinks["speex"]->in->endOfStream.end(), true), 1);
    // An end-of-stream mark inside the data does not close the pin; that takes the end of the
    // input.
    EXPECT_NE(ogg->outputPin("speex")->state(), fg::PinState::EndOfData);

    endInput();
    EXPECT_EQ(ogg->outputPin("speex")->state(), fg::PinState::EndOfData);
    EXPECT_EQ(sinks["speex"]->in->state(), fg::PinState::EndOfData);
    EXPECT_EQ(sinks["x-zev-status"]->in->state(), fg::PinState::EndOfData);
}

// Letters come out in lower case and other bytes are dropped without ending the name. "Ab-1_c d"
// loses its digit and stops at the space, giving "ab-_c". In the FLAC case 0x7F and 1 are dropped
// and the zero ends the name before the second "fLaC".
TEST(OggStreamIdentifier, KeepsLettersDashesAndUnderscoresUpToAZeroOrSpace)
{
    const struct {
        Bytes body;
        std::string id;
    } cases[] = {
        {bytesOf("Speex   1.2rc"), "speex"},
        {{0x7F, 'F', 'L', 'A', 'C', 1, 0, 0, 3, 'f', 'L', 'a', 'C'}, "flac"},
        {{'x', '-', 'z', 'e', 'v', '-', 'c', 'd', 'r', 0, 'j', 'u', 'n', 'k'}, "x-zev-cdr"},
        {bytesOf("Ab-1_c d"), "ab-_c"},
        {{0, 'u', 'l', 'a', 'w'}, ""},
        {{0xC3, 0xA9, 'u', 'l', 'a', 'w', 0xFF}, "ulaw"},
        {{}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fg::oggStreamIdentifier(c.body.data(), c.body.size()), c.id) << c.id;
}

TEST_F(OggSplitterTest, SkipsGarbageBrokenAndMissingPagesAndStillDeliversTheLastPacket)
{
    // Nineteen packets survive the damage but the pool has 15 samples, so samples have to come
    // back and be used again on the way.
    pools = {{"x-zev-status", {15, 1024}}};
    OggWriter w;
    std::vector<Bytes> packets {bytesOf("x-zev-status")};
    w.packet(7, packets[0], 0);
    for (int i = 1; i <= 20; ++i) {
        packets.push_back(packetBytes(static_cast<uint8_t>(i), 20 + i));
        w.packet(7, packets.back(), i, i == 20);
    }
    // Garbage in front and between pages, a page with a broken checksum and
    // a page that never arrives, all in one input block.
    Bytes stream = bytesOf("junk before the first page");
    for (size_t p = 0; p < w.pages.size(); ++p) {
        Bytes page = w.pages[p];
        // A false page start right before page 5, which must still be found and delivered.
        if (p == 5)
            stream.insert(stream.end(), {'O', 'g', 'g', 'S', 0, 1, 2, 3});
        // Changing the last byte leaves the header readable, so only the checksum can reject the
        // page.
        if (p == 9)
            page.back() ^= 0x55;
        if (p == 13)
            continue;
        stream.insert(stream.end(), page.begin(), page.end());
    }
    ASSERT_LT(stream.size(), 8192u);
    feed(stream);
    endInput();

    std::vector<Bytes> expected = packets;
    // Each packet has a page of its own, so page and packet numbers agree. The higher index goes
    // first because erasing 9 would move 13 down.
    expected.erase(expected.begin() + 13);
    expected.erase(expected.begin() + 9);
    EXPECT_EQ(sinks["x-zev-status"]->in->received, expected);
    EXPECT_EQ(sinks["x-zev-status"]->in->state(), fg::PinState::EndOfData);
}

TEST_F(OggSplitterTest, IgnoresPagesOfUnknownSerialsAndKeepsNothingForStreamsNobodyTakes)
{
    pools = {{"x-zev-status", {15, 1024}}};
    OggWriter w;
    w.packet(1, bytesOf("x-zev-status"), 0);
    w.packet(2, bytesOf("x-unknown"), 0);
    // A stream whose first page is lost: its pages belong to nobody.
    OggWriter orphan;
    orphan.packet(3, bytesOf("ulaw"), 0);
    orphan.packet(3, packetBytes(1, 100), 1);
    // A packet of the untaken stream that never completes, over many pages.
    w.packet(2, Bytes(1 << 20, 0x42), 1, false, false);
    // Flushing puts the rest of the packet on a page and dropping that page leaves the packet
    // without its end. A page carries at most 65025 body bytes, so this 1 MiB packet takes 17 or
    // more.
    w.flush(2);
    w.pages.pop_back();
    w.packet(1, packetBytes(9, 10), 5);

    // Only the second page of serial 3 goes in. The first, which would have named the stream
    // "ulaw", is left out, so no pin may appear for it.
    Bytes stream = orphan.pages[1];
    const Bytes rest = w.bytes();
    stream.insert(stream.end(), rest.begin(), rest.end());
    feed(stream);
    endInput();

    EXPECT_EQ(watch.announced, (std::vector<std::string> {"ogg:x-zev-status", "ogg:x-unknown"}));
    EXPECT_EQ(ogg->outputPin("ulaw"), nullptr);
    EXPECT_EQ(sinks["x-zev-status"]->in->received, (std::vector<Bytes> {bytesOf("x-zev-status"), packetBytes(9, 10)}));
    auto* untaken = static_cast<fg::OggSplitterOutputPin*>(ogg->outputPin("x-unknown"));
    // Close to 1 MiB of the unfinished packet has gone by, so staying under 64 KiB shows that it
    // was not collected.
    EXPECT_LT(untaken->bufferedBytes(), 64 * 1024);
    EXPECT_EQ(untaken->state(), fg::PinState::EndOfData);
}

TEST_F(OggSplitterTest, BlocksOnAFullPoolAndResumesWithoutLosingAPacket)
{
    pools = {{"x-zev-status", {3, 64}}};
    OggWriter w;
    std::vector<Bytes> packets {bytesOf("x-zev-status")};
    w.packet(1, packets[0], 0);
    for (int i = 1; i <= 40; ++i) {
        packets.push_back(packetBytes(static_cast<uint8_t>(i), 30));
        w.packet(1, packets.back(), i);
    }
    testing::internal::CaptureStdout();
    const Bytes bytes = w.bytes();
    // A consumer that does not take anything yet.
    const size_t half = bytes.size() / 2;
    // The sink exists only once the stream has been announced, so the first half must run before
    // `hold` can be set. The cut may fall inside a page, which the splitter then has to join.
    feed(Bytes(bytes.begin(), bytes.begin() + static_cast<long>(half)));
    TestInputPin* in = sinks["x-zev-status"]->in;
    in->hold = true;
    feed(Bytes(bytes.begin() + static_cast<long>(half), bytes.end()));
    endInput();
    const std::string out = testing::internal::GetCapturedStdout();

    EXPECT_NE(out.find("Ogg output: Out out outbound samples, blocking\n"), std::string::npos);
    EXPECT_LT(in->received.size(), packets.size());
    // The input has ended, but what is held keeps the pin open.
    EXPECT_NE(ogg->outputPin("x-zev-status")->state(), fg::PinState::EndOfData);

    in->hold = false;
    // Clearing `hold` does not by itself get the pin dispatched again. Marking it ready does, and
    // the run that follows must deliver the rest without new input.
    in->setReady(true);
    graph.process();
    EXPECT_EQ(in->received, packets);
    EXPECT_EQ(ogg->outputPin("x-zev-status")->state(), fg::PinState::EndOfData);
    EXPECT_EQ(in->state(), fg::PinState::EndOfData);
}

TEST_F(OggSplitterTest, DropsPacketsLargerThanTheConsumersSamplesWithOneLine)
{
    pools = {{"x-zev-status", {4, 100}}};
    OggWriter w;
    w.packet(1, bytesOf("x-zev-status"), 0);
    w.packet(1, packetBytes(1, 50), 1);
    w.packet(1, packetBytes(2, 150), 2);
    // Exactly the sample size, so it still fits, and it shows that the stream goes on after the
    // 150-byte packet was dropped.
    w.packet(1, packetBytes(3, 100), 3);
    testing::internal::CaptureStdout();
    feed(w.bytes());
    endInput();
    const std::string out = testing::internal::GetCapturedStdout();

    EXPECT_EQ(sinks["x-zev-status"]->in->received,
              (std::vector<Bytes> {bytesOf("x-zev-status"), packetBytes(1, 50), packetBytes(3, 100)}));
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    EXPECT_NE(out.find("150-byte packet"), std::string::npos) << out;
}

TEST_F(OggSplitterTest, HandsOversizedFlacPacketsOnWholeInConsecutiveSamples)
{
    pools = {{"flac", {4, 100}}};
    OggWriter w;
    const Bytes big = packetBytes(1, 250);
    // The literal is split because the hex escape would otherwise take the F of "FLAC" as another
    // digit.
    w.packet(1, bytesOf("\x7F" "FLAC"), 0);
    // 401 bytes in samples of 100 make five pieces, one more than the pool of four.
    w.packet(1, packetBytes(2, 401), 2048); // more pieces than the whole pool: cannot pass
    w.packet(1, big, 4096, true);
    testing::internal::CaptureStdout();
    feed(w.bytes());
    endInput();
    const std::string out = testing::internal::GetCapturedStdout();

    TestInputPin* in = sinks["flac"]->in;
    // The identification packet plus the three pieces of the 250-byte one.
    ASSERT_EQ(in->received.size(), 4u);
    EXPECT_EQ((std::vector<size_t> {in->received[1].size(), in->received[2].size(), in->received[3].size()}),
              (std::vector<size_t> {100, 100, 50}));
    Bytes joined;
    for (size_t i = 1; i < 4; ++i)
        joined.insert(joined.end(), in->received[i].begin(), in->received[i].end());
    EXPECT_EQ(joined, big);
    // Only the last piece carries the end flag; on an earlier one it would announce the end before
    // the packet is complete.
    EXPECT_EQ(in->endOfStream, (std::vector<bool> {false, false, false, true}));
    EXPECT_EQ(in->positions[3], 4096u);
    EXPECT_NE(out.find("401-byte packet"), std::string::npos) << out;
}

TEST_F(OggSplitterTest, AnOversizedFlacPacketWaitsUntilAllItsPiecesCanGoTogether)
{
    pools = {{"flac", {3, 100}}};
    OggWriter w;
    w.packet(1, bytesOf("\x7F" "FLAC"), 0);
    feed(w.bytes());
    TestInputPin* in = sinks["flac"]->in;
    ASSERT_EQ(in->received.size(), 1u);

    // Two samples queued and not taken: a three-piece packet does not fit.
    in->hold = true;
    // The first page has already been fed; only the new ones may go in now.
    w.pages.clear();
    w.packet(1, packetBytes(1, 100), 1);
    w.packet(1, packetBytes(2, 100), 2);
    const Bytes big = packetBytes(3, 300);
    w.packet(1, big, 3);
    testing::internal::CaptureStdout();
    feed(w.bytes());
    testing::internal::GetCapturedStdout();

    // The consumer takes one sample per dispatch; note how many samples are
    // queued each time it is about to take one.
    std::vector<size_t> queued;
    // Called before the sample is taken, so the count still includes it.
    in->onDispatch = [&] { queued.push_back(in->connection()->filledCount()); };
    in->hold = false;
    in->setReady(true);
    graph.process();

    ASSERT_EQ(in->received.size(), 6u);
    EXPECT_EQ(in->received[3], Bytes(big.begin(), big.begin() + 100));
    // Once the first piece is visible, all three are.
    EXPECT_EQ(queued[2], 3u);
}

} // namespace
