/*
 * Checks the Ogg files RecordingWriter builds from several encoded streams, by reading them back
 * with libogg and comparing the result with the packets handed in. A shared fixture writes one
 * mixed recording, and its tests look at packet contents, header placement, event pages, time
 * order and the reported page positions. Separate tests cover legs with different granule rates,
 * rejected input and a stream without events. The order in which streams are added matters
 * throughout, because tests address them by index.
 */
#include "OggReadBack.h"

#include "tools/ALawStreamEncoder.h"
#include "tools/EventStreamEncoder.h"
#include "tools/FlacStreamEncoder.h"
#include "tools/OpusStreamEncoder.h"
#include "tools/RecordingWriter.h"
#include "tools/SignalGenerator.h"
#include "tools/SpeexStreamEncoder.h"
#include "tools/ULawStreamEncoder.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace rec;

namespace {

constexpr double kInterval = 0.5;

// Every stream kind at once, the way a full call recording looks.
class MixedRecording : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, so all its tests look at the same recording
    // and must leave these objects unchanged.
    static void SetUpTestSuite()
    {
        // The first serial lies above 2147483647, the largest signed 32-bit value, so it turns
        // negative in libogg's int and has to survive the way back.
        writer_ = new RecordingWriter({kInterval, 4000000000u});
        // 3.01 s is 24080 samples, which is 150 packets of 160 and a last one of only 80.
        writer_->add(ULawStreamEncoder().encode(SignalGenerator::sine(440, 3.01)));
        writer_->add(ULawStreamEncoder().encode(SignalGenerator::noise(3, 8000, 5)));
        writer_->add(SpeexStreamEncoder({.framesPerPacket = 2, .extraHeaders = 1})
                         .encode(SignalGenerator::sweep(200, 3000, 3)));
        // Full-scale noise hardly compresses, which keeps the FLAC packets large. The different
        // seeds give the two channels different signals.
        writer_->add(FlacStreamEncoder().encode({SignalGenerator::noise(2.5, 32767, 1),
                                                 SignalGenerator::noise(2.5, 32767, 2)}));
        // The events are deliberately out of order, two share a time, and the last lies well past
        // the end of the voice legs at about 3 s.
        writer_->add(EventStreamEncoder::status(
            {{2.5, u"Hangup"}, {0.25, u"Ringing"}, {1.0, u"Connected"}, {1.0, u"Hold \u00fc"}, {7.0, u"Late"}}));
        writer_->add(EventStreamEncoder::cdr({"caller=100", "callee=200"}));
        file_ = new std::vector<uint8_t>(writer_->bytes());
        read_ = new ReadBack(readBack(*file_));
    }
    static void TearDownTestSuite()
    {
        delete read_;
        delete file_;
        delete writer_;
    }

    static RecordingWriter* writer_;
    static std::vector<uint8_t>* file_;
    static ReadBack* read_;
};

RecordingWriter* MixedRecording::writer_ = nullptr;
std::vector<uint8_t>* MixedRecording::file_ = nullptr;
ReadBack* MixedRecording::read_ = nullptr;

TEST_F(MixedRecording, IsValidOggWithEveryPacketAsReported)
{
    const ReadBack& rb = *read_;
    EXPECT_EQ(rb.syncSkips, 0) << "garbage or bad CRC";
    // libogg returns no page for an incomplete one at the end of the data and reports no skip for
    // it, so only this total reveals leftover bytes.
    EXPECT_EQ(rb.pageBytes, file_->size());

    std::vector<uint32_t> serials;
    for (size_t i = 0; i < writer_->streamCount(); ++i)
        serials.push_back(writer_->serial(i));
    EXPECT_EQ(serials.front(), 4000000000u);
    EXPECT_EQ(rb.bosOrder, serials);
    ASSERT_EQ(rb.streams.size(), serials.size());
    // Every first page precedes every other page.
    for (size_t i = 0; i < rb.pages.size(); ++i)
        EXPECT_EQ(rb.pages[i].bos, i < serials.size()) << "page " << i;

    for (size_t i = 0; i < writer_->streamCount(); ++i) {
        SCOPED_TRACE(writer_->stream(i).kind);
        const EncodedStream& sent = writer_->stream(i);
        const ReadStream& got = rb.streams.at(serials[i]);
        EXPECT_FALSE(got.hole);
        // A fatal check, because the loop below uses one index for both packet lists.
        ASSERT_EQ(got.packets.size(), sent.packets.size());
        for (size_t k = 0; k < sent.packets.size(); ++k)
            ASSERT_EQ(got.packets[k], sent.packets[k].data) << "packet " << k;

        for (size_t n = 0; n < got.pages.size(); ++n) {
            const ReadPage& page = rb.pages[got.pages[n]];
            EXPECT_EQ(page.pageNo, static_cast<long>(n));
            EXPECT_EQ(page.eos, n + 1 == got.pages.size());
            // Ogg gives a page the granule position of the last packet that ends on it, and -1
            // when no packet ends there.
            const int64_t expected = page.completed.empty() ? -1 : sent.packets[page.completed.back()].granule;
            EXPECT_EQ(page.granule, expected) << "page " << n;
        }
        // The identifying packet is alone on the first page; the other headers
        // end their pages, so no audio or event shares a page with them.
        EXPECT_EQ(rb.pages[got.pages[0]].completed, std::vector<size_t>{0});
        for (size_t n = 0; n < got.pages.size(); ++n) {
            const ReadPage& page = rb.pages[got.pages[n]];
            // Passes over pages that complete nothing, for which front() would be invalid, and
            // pages whose first completed packet is already data.
            if (page.completed.empty() || page.completed.front() >= sent.headerPackets)
                continue;
            EXPECT_LT(page.completed.back(), sent.headerPackets) << "page " << n;
            // A continued next page would mean that another packet had begun on this header page.
            // The last page of a stream has no successor to look at.
            if (n + 1 < got.pages.size()) {
                EXPECT_FALSE(rb.pages[got.pages[n + 1]].continued) << "page " << n + 1;
            }
        }
    }
}

TEST_F(MixedRecording, FirstPacketsIdentifyTheStreams)
{
    std::vector<std::string> kinds;
    for (uint32_t serial : read_->bosOrder)
        kinds.push_back(streamIdentifier(read_->streams.at(serial).packets.at(0)));
    EXPECT_EQ(kinds,
              (std::vector<std::string>{"ulaw", "ulaw", "speex", "flac", "x-zev-status", "x-zev-cdr"}));
}

TEST_F(MixedRecording, EventsAreTimeOrderedEachOnItsOwnPage)
{
    // Index 4 is the status stream, the fifth one added in the set-up.
    const ReadStream& status = read_->streams.at(writer_->serial(4));
    std::vector<std::pair<int64_t, std::u16string>> events;
    // Page 0 holds the identifier, so the events start at page 1.
    for (size_t n = 1; n < status.pages.size(); ++n) {
        const ReadPage& page = read_->pages[status.pages[n]];
        ASSERT_EQ(page.completed.size(), 1u);
        EXPECT_FALSE(page.continued);
        events.emplace_back(page.granule, utf16le(status.packets[page.completed[0]]));
    }
    using E = std::pair<int64_t, std::u16string>;
    // Times are multiplied by 8000: 0.25 s gives 2000 and 7 s gives 56000. The two events at 8000
    // keep the order in which they were passed in.
    EXPECT_EQ(events, (std::vector<E>{{2000, u"Ringing"},
                                      {8000, u"Connected"},
                                      {8000, u"Hold \u00fc"},
                                      {20000, u"Hangup"},
                                      {56000, u"Late"}}));
}

TEST_F(MixedRecording, PagesFollowRecordingTimeAcrossStreams)
{
    // Pages go out in the order of their times, whichever stream they
    // belong to.
    int64_t latest = 0;
    std::map<uint32_t, std::pair<size_t, size_t>> span; // first and last data page of each stream
    for (size_t i = 0; i < read_->pages.size(); ++i) {
        const ReadPage& page = read_->pages[i];
        // A negative granule marks a page on which no packet ends, so it has no time to compare.
        if (page.granule < 0)
            continue;
        // All streams of this recording count 8000 granules per second, so the values compare
        // directly across streams. Equal times are allowed.
        EXPECT_GE(page.granule, latest) << "page " << i;
        latest = std::max(latest, page.granule);
        // Header pages have granule 0 and stand together at the front of the file. Counting them
        // would make all legs seem to overlap.
        if (page.granule > 0) {
            // try_emplace sets the first page only when the serial is new, while the line after it
            // moves the last page forward every time.
            auto [it, fresh] = span.try_emplace(page.serial, i, i);
            it->second.second = i;
        }
    }
    // The voice legs overlap in the file instead of following one another.
    for (size_t a = 0; a < 4; ++a)
        for (size_t b = a + 1; b < 4; ++b) {
            const auto sa = span.at(writer_->serial(a));
            const auto sb = span.at(writer_->serial(b));
            // Two ranges overlap when each starts before the other ends: pages 10 to 40 and 12 to
            // 38 do, pages 10 to 20 and 21 to 30 do not.
            EXPECT_TRUE(sa.first < sb.second && sb.first < sa.second) << a << " and " << b;
        }
}

TEST(RecordingWriter, InterleavesLegsOfEveryCodecInTimeOrder)
{
    // Speex makes many small pages, FLAC few large ones, Opus counts its
    // granules at 48 kHz: none of them may run ahead of the others.
    RecordingWriter writer;
    writer.add(SpeexStreamEncoder().encode(SignalGenerator::sweep(200, 3000, 5)));
    writer.add(FlacStreamEncoder().encode({SignalGenerator::noise(5, 20000, 3)}));
    writer.add(OpusStreamEncoder().encode(SignalGenerator::sine(700, 5)));
    writer.add(ALawStreamEncoder().encode(SignalGenerator::sine(300, 5)));
    std::vector<RecordingWriter::PageSpan> spans;
    // Only the page list is of interest here, so the returned file is dropped.
    writer.bytes(&spans);
    double latest = 0;
    size_t dataPages = 0;
    for (const auto& page : spans) {
        // Leaves out header pages, which have granule 0, and pages on which no packet ends, which
        // have -1.
        if (page.granule <= 0)
            continue;
        // Serial 2 is the Opus leg, the third one added. Granule 48000 there and 8000 elsewhere
        // both mean one second.
        const double rate = page.serial == writer.serial(2) ? 48000 : 8000;
        const double time = double(page.granule) / rate;
        // Opus's pre-skip puts its pages a few ms later than their audio.
        EXPECT_GE(time + 0.01, latest) << "page of serial " << page.serial << " at " << time;
        latest = std::max(latest, time);
        ++dataPages;
    }
    // Guards against passing with next to nothing compared, should the loop above skip nearly all
    // pages.
    EXPECT_GT(dataPages, 20u);
}

TEST_F(MixedRecording, PageSpansTileTheFile)
{
    std::vector<RecordingWriter::PageSpan> spans;
    // Building the file again must give the same bytes, and asking for the page list must not
    // change them.
    EXPECT_EQ(writer_->bytes(&spans), *file_);
    ASSERT_EQ(spans.size(), read_->pages.size());
    size_t offset = 0;
    for (size_t i = 0; i < spans.size(); ++i) {
        // Comparing with the running sum of sizes rules out gaps and overlaps between pages.
        EXPECT_EQ(spans[i].offset, offset);
        EXPECT_EQ(std::string(file_->begin() + spans[i].offset, file_->begin() + spans[i].offset + 4), "OggS");
        EXPECT_EQ(spans[i].serial, read_->pages[i].serial);
        EXPECT_EQ(spans[i].granule, read_->pages[i].granule);
        offset += spans[i].size;
    }
    EXPECT_EQ(offset, file_->size());
}

TEST(RecordingWriter, RejectsStreamsWithoutTheirHeaders)
{
    RecordingWriter writer;
    // It has no packets, yet headerPackets is 1 by default.
    EncodedStream empty;
    EXPECT_THROW(writer.add(empty), std::invalid_argument);
    // Without samples the leg consists of its headers, so removing the last packet leaves fewer
    // than headerPackets announces.
    EncodedStream speex = SpeexStreamEncoder().encode({});
    speex.packets.pop_back();
    EXPECT_THROW(writer.add(speex), std::invalid_argument);
    EXPECT_THROW(RecordingWriter({0.0, 1}), std::invalid_argument);
}

TEST(RecordingWriter, StreamOfOnlyItsIdentifierEndsOnItsFirstPage)
{
    RecordingWriter writer;
    // With no events, the identifier's page is both the first and the last of its stream and has
    // to carry both flags, although the other leg goes on after it.
    writer.add(EventStreamEncoder::status({}));
    writer.add(ULawStreamEncoder().encode(SignalGenerator::silence(0.1)));
    const ReadBack rb = readBack(writer.bytes());
    const ReadStream& status = rb.streams.at(writer.serial(0));
    ASSERT_EQ(status.pages.size(), 1u);
    EXPECT_TRUE(rb.pages[status.pages[0]].bos);
    EXPECT_TRUE(rb.pages[status.pages[0]].eos);
}

} // namespace
