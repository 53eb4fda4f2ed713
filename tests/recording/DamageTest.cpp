// Recordings with a damaged frame, a lost page or a repeated page: the loss
// stays where it is, both legs keep their length and their place against
// each other and the events, and the recording says what happened.

#include "RecordingDecoder.h"

#include "fgraph/G711.h"

#include "tools/ALawStreamEncoder.h"
#include "tools/EventStreamEncoder.h"
#include "tools/FlacStreamEncoder.h"
#include "tools/OpusStreamEncoder.h"
#include "tools/RecordingWriter.h"
#include "tools/SignalGenerator.h"
#include "tools/SpeexStreamEncoder.h"
#include "tools/ULawStreamEncoder.h"

#include <ogg/ogg.h>

#include <gtest/gtest.h>

#include <functional>

using rectest::RecordingDecoder;
using rectest::samplesOf;

namespace {

using Bytes = std::vector<uint8_t>;
using Span = rec::RecordingWriter::PageSpan;

struct Decoded {
    std::vector<int16_t> leg0, leg1;
    QList<EventData> events;
    QStringList warnings;
};

Decoded decode(const Bytes& file, unsigned decodeThreads = 0)
{
    RecordingDecoder d(decodeThreads);
    d.run(file);
    return {samplesOf(d.leg(0)), samplesOf(d.leg(1)), d.recording->events().events(), d.recording->warnings()};
}

// What an export makes of the same file, decoding FLAC and Speex on
// workers, is what the player makes of it.
void expectSameOnWorkers(const Bytes& file, const Decoded& d)
{
    const Decoded w = decode(file, 2);
    EXPECT_EQ(w.leg0, d.leg0);
    EXPECT_EQ(w.leg1, d.leg1);
    EXPECT_EQ(w.warnings, d.warnings);
}

// Sets the page's checksum again after its body was changed.
void resealPage(Bytes& file, const Span& span)
{
    ogg_page page;
    page.header = file.data() + span.offset;
    page.header_len = 27 + file[span.offset + 26];
    page.body = page.header + page.header_len;
    page.body_len = static_cast<long>(span.size) - page.header_len;
    ogg_page_checksum_set(&page);
}

// The data pages (after the headers) of the stream with that serial.
std::vector<Span> dataPages(const std::vector<Span>& spans, uint32_t serial)
{
    std::vector<Span> out;
    for (const Span& s : spans)
        if (s.serial == serial && s.granule > 0)
            out.push_back(s);
    return out;
}

class Damage : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A mu-law leg and a FLAC leg (1024-sample frames), 6 s each.
        rec::FlacStreamEncoder::Options flac;
        flac.blockSize = 1024;
        writer.add(rec::ULawStreamEncoder().encode(rec::SignalGenerator::noise(6, 8000)));
        writer.add(rec::FlacStreamEncoder(flac).encode({rec::SignalGenerator::sweep(200, 3000, 6)}));
        writer.add(rec::EventStreamEncoder::status({{1, u"Ringing"}, {5.5, u"Hangup"}}));
        file = writer.bytes(&spans);
        clean = decode(file);
        ASSERT_EQ(clean.leg0.size(), 48000u);
        ASSERT_EQ(clean.leg1.size(), 48000u);
        ASSERT_TRUE(clean.warnings.isEmpty());
    }

    // Both legs as long as without damage, the events unchanged, and the
    // samples equal outside [from, to) of the damaged leg.
    void expectKeptInPlace(const Decoded& d, int leg, size_t from, size_t to)
    {
        EXPECT_EQ(d.leg0.size(), clean.leg0.size());
        EXPECT_EQ(d.leg1.size(), clean.leg1.size());
        ASSERT_EQ(d.events.size(), clean.events.size());
        for (qsizetype i = 0; i < d.events.size(); ++i)
            EXPECT_EQ(d.events[i].time, clean.events[i].time);
        const std::vector<int16_t>& got = leg == 0 ? d.leg0 : d.leg1;
        const std::vector<int16_t>& want = leg == 0 ? clean.leg0 : clean.leg1;
        const std::vector<int16_t>& other = leg == 0 ? d.leg1 : d.leg0;
        EXPECT_EQ(other, leg == 0 ? clean.leg1 : clean.leg0);
        ASSERT_EQ(got.size(), want.size());
        size_t differing = 0;
        for (size_t i = 0; i < got.size(); ++i) {
            if (got[i] == want[i])
                continue;
            ++differing;
            EXPECT_TRUE(i >= from && i < to) << "sample " << i << " changed outside the damage";
            if (i < from || i >= to)
                break;
        }
        EXPECT_GT(differing + (from == to), 0u) << "the damage did not show";
    }

    rec::RecordingWriter writer;
    std::vector<Span> spans;
    Bytes file;
    Decoded clean;
};

TEST_F(Damage, ACorruptFlacFrameBecomesSilenceOfItsLength)
{
    const Span page = dataPages(spans, writer.serial(1)).at(2);
    // A byte in the middle of the page's body, inside some frame.
    file[page.offset + page.size / 2] ^= 0x5A;
    resealPage(file, page);
    const Decoded d = decode(file);
    expectSameOnWorkers(file, d);
    // The frame lies somewhere inside the page's time.
    const size_t end = static_cast<size_t>(page.granule);
    expectKeptInPlace(d, 1, end > 24000 ? end - 24000 : 0, end);
    EXPECT_EQ(d.warnings, QStringList {"call2: part of it is damaged or missing"});
}

TEST_F(Damage, ALostBadOrRepeatedPageKeepsEitherLegInPlace)
{
    enum class Fault { Lost, BadChecksum, Twice };
    const struct {
        const char* what;
        int leg;
        Fault fault;
    } cases[] = {{"a FLAC page lost", 1, Fault::Lost},
                 {"a mu-law page lost", 0, Fault::Lost},
                 {"a FLAC page with a bad checksum", 1, Fault::BadChecksum},
                 {"a mu-law page with a bad checksum", 0, Fault::BadChecksum},
                 {"a FLAC page twice", 1, Fault::Twice},
                 {"a mu-law page twice", 0, Fault::Twice}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<Span> pages = dataPages(spans, writer.serial(size_t(c.leg)));
        const Span page = pages.at(pages.size() / 2);
        const Span before = pages.at(pages.size() / 2 - 1);
        Bytes damaged = file;
        const auto at = damaged.begin() + static_cast<std::ptrdiff_t>(page.offset);
        if (c.fault == Fault::Lost)
            damaged.erase(at, at + static_cast<std::ptrdiff_t>(page.size));
        else if (c.fault == Fault::Twice)
            damaged.insert(at, file.begin() + static_cast<std::ptrdiff_t>(page.offset),
                           file.begin() + static_cast<std::ptrdiff_t>(page.offset + page.size));
        else
            damaged[page.offset + page.size / 2] ^= 0x5A;
        const Decoded d = decode(damaged);
        expectSameOnWorkers(damaged, d);
        if (c.fault == Fault::Twice) {
            EXPECT_EQ(d.leg0, clean.leg0);
            EXPECT_EQ(d.leg1, clean.leg1);
            EXPECT_TRUE(d.warnings.isEmpty());
        } else {
            // The packet the lost page ends and the one it begins, which may
            // go on onto the next page (FLAC frames of 1024 samples).
            expectKeptInPlace(d, c.leg, static_cast<size_t>(before.granule) - 1024,
                              static_cast<size_t>(page.granule) + 1024);
            EXPECT_EQ(d.warnings, QStringList {Recording::legName(c.leg) + ": part of it is damaged or missing"});
        }
    }
}

int16_t peak(const std::vector<int16_t>& pcm)
{
    int peak = 0;
    for (int16_t s : pcm)
        peak = std::max(peak, std::abs(int(s)));
    return int16_t(std::min(peak, 32767));
}

TEST(NewLegs, ALawAndOpusAsFirstOrSecondLegBesideTheOthers)
{
    using Encode = std::function<rec::EncodedStream(std::vector<int16_t>)>;
    const Encode alaw = [](std::vector<int16_t> p) { return rec::ALawStreamEncoder().encode(std::move(p)); };
    const Encode opus = [](std::vector<int16_t> p) { return rec::OpusStreamEncoder().encode(std::move(p)); };
    const Encode speex = [](std::vector<int16_t> p) { return rec::SpeexStreamEncoder().encode(std::move(p)); };
    const Encode flac = [](std::vector<int16_t> p) { return rec::FlacStreamEncoder().encode({std::move(p)}); };
    const struct {
        const char* what;
        Encode first, second;
    } cases[] = {{"A-law, Opus", alaw, opus}, {"Opus, A-law", opus, alaw}, {"Speex, Opus", speex, opus},
                 {"Opus, FLAC", opus, flac},  {"A-law, Speex", alaw, speex}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        rec::RecordingWriter writer;
        writer.add(c.first(rec::SignalGenerator::sine(440, 3.5, 16000)));
        writer.add(c.second(rec::SignalGenerator::sine(1000, 3.5, 2000)));
        const Decoded d = decode(writer.bytes());
        expectSameOnWorkers(writer.bytes(), d);
        EXPECT_EQ(d.leg0.size(), 28000u);
        EXPECT_EQ(d.leg1.size(), 28000u);
        // The legs in the order of their streams, whichever decodes faster.
        EXPECT_GT(peak(d.leg0), 12000);
        EXPECT_LT(peak(d.leg1), 4000);
        EXPECT_TRUE(d.warnings.isEmpty()) << d.warnings.join('\n').toStdString();
    }
}

TEST(NewLegs, PacketsOfEverySizeUpTo64KiBArriveWhole)
{
    for (size_t size : {size_t(1), size_t(160), size_t(4096), size_t(12289), size_t(40000), size_t(65536)}) {
        SCOPED_TRACE(size);
        const std::vector<int16_t> pcm = rec::SignalGenerator::noise(20, 8000);
        rec::RecordingWriter writer;
        const size_t mu = writer.add(rec::ULawStreamEncoder({size}).encode(pcm));
        const size_t a = writer.add(rec::ALawStreamEncoder({size}).encode(pcm));
        const Decoded d = decode(writer.bytes());
        ASSERT_EQ(d.leg0.size(), pcm.size());
        ASSERT_EQ(d.leg1.size(), pcm.size());
        for (size_t i = 0; i < pcm.size(); ++i) {
            const size_t packet = 1 + i / size;
            ASSERT_EQ(d.leg0[i], rec::ULawStreamEncoder::decodeSample(writer.stream(mu).packets[packet].data[i % size]));
            ASSERT_EQ(d.leg1[i], fg::decodeALaw(writer.stream(a).packets[packet].data[i % size]));
        }
        EXPECT_TRUE(d.warnings.isEmpty()) << d.warnings.join('\n').toStdString();
    }
    // Speex packets of ten frames at the highest quality, and FLAC frames
    // of noise in blocks of 65535 samples (about 128 KiB each).
    rec::SpeexStreamEncoder::Options speex;
    speex.framesPerPacket = 10;
    speex.quality = 10;
    rec::FlacStreamEncoder::Options flac;
    flac.blockSize = 65535;
    rec::RecordingWriter writer;
    writer.add(rec::SpeexStreamEncoder(speex).encode(rec::SignalGenerator::noise(20, 20000)));
    writer.add(rec::FlacStreamEncoder(flac).encode({rec::SignalGenerator::noise(20, 32767)}));
    const Decoded d = decode(writer.bytes());
    EXPECT_EQ(d.leg0.size(), 160000u);
    EXPECT_EQ(d.leg1.size(), 160000u);
    EXPECT_TRUE(d.warnings.isEmpty()) << d.warnings.join('\n').toStdString();
}

// Fault: a G.711 packet larger than the whole input pool (32 samples of
// 12288 bytes) became silence, although any size is to be decoded whole.
TEST(NewLegs, G711PacketsLargerThanTheInputPoolArriveWhole)
{
    const std::vector<int16_t> pcm = rec::SignalGenerator::noise(60, 8000);
    const size_t size = 450000;
    rec::RecordingWriter writer;
    const size_t mu = writer.add(rec::ULawStreamEncoder({size}).encode(pcm));
    const size_t a = writer.add(rec::ALawStreamEncoder({size}).encode(pcm));
    const Decoded d = decode(writer.bytes());
    ASSERT_EQ(d.leg0.size(), pcm.size());
    ASSERT_EQ(d.leg1.size(), pcm.size());
    for (size_t i = 0; i < pcm.size(); ++i) {
        const size_t packet = 1 + i / size;
        ASSERT_EQ(d.leg0[i], rec::ULawStreamEncoder::decodeSample(writer.stream(mu).packets[packet].data[i % size]));
        ASSERT_EQ(d.leg1[i], fg::decodeALaw(writer.stream(a).packets[packet].data[i % size]));
    }
    EXPECT_TRUE(d.warnings.isEmpty()) << d.warnings.join('\n').toStdString();
}

void setGranule(Bytes& file, const Span& span, int64_t granule)
{
    for (int i = 0; i < 8; ++i)
        file[span.offset + 6 + size_t(i)] = static_cast<uint8_t>(static_cast<uint64_t>(granule) >> (8 * i));
    resealPage(file, span);
}

void erasePage(Bytes& file, const Span& span)
{
    const auto at = file.begin() + static_cast<std::ptrdiff_t>(span.offset);
    file.erase(at, at + static_cast<std::ptrdiff_t>(span.size));
}

// Faults: a page whose granule was 599 s ahead moved the rest of the leg
// there; a lost next-to-last page moved the last one early.
TEST_F(Damage, AWrongGranuleOrALostNextToLastPageMovesNothingElse)
{
    const std::vector<Span> pages = dataPages(spans, writer.serial(0));
    const size_t n = pages.size();
    {
        SCOPED_TRACE("a mu-law page whose granule is 599 s ahead");
        Bytes damaged = file;
        setGranule(damaged, pages.at(n / 2), pages.at(n / 2).granule + 599 * 8000);
        const Decoded d = decode(damaged);
        EXPECT_EQ(d.leg0, clean.leg0);
        EXPECT_EQ(d.leg1, clean.leg1);
        EXPECT_EQ(d.warnings, QStringList {"call: part of it is damaged or missing"});
    }
    {
        SCOPED_TRACE("the next-to-last mu-law page lost");
        Bytes damaged = file;
        erasePage(damaged, pages.at(n - 2));
        const Decoded d = decode(damaged);
        expectKeptInPlace(d, 0, static_cast<size_t>(pages.at(n - 3).granule),
                          static_cast<size_t>(pages.at(n - 2).granule));
        EXPECT_EQ(d.warnings, QStringList {"call: part of it is damaged or missing"});
    }
}

// Fault: a leg whose last page was lost ended early without a word.
TEST_F(Damage, ALostLastPageIsTold)
{
    for (int leg : {0, 1}) {
        SCOPED_TRACE(leg);
        const std::vector<Span> pages = dataPages(spans, writer.serial(size_t(leg)));
        Bytes damaged = file;
        erasePage(damaged, pages.back());
        const Decoded d = decode(damaged);
        expectSameOnWorkers(damaged, d);
        const std::vector<int16_t>& got = leg == 0 ? d.leg0 : d.leg1;
        const std::vector<int16_t>& want = leg == 0 ? clean.leg0 : clean.leg1;
        ASSERT_LE(got.size(), size_t(pages.at(pages.size() - 2).granule));
        EXPECT_TRUE(std::equal(got.begin(), got.end(), want.begin()));
        EXPECT_EQ(d.warnings, QStringList {Recording::legName(leg) + ": part of it is damaged or missing"});
    }
}

// Faults: events on one page before its last have no granule of their own
// (-1) and came out at 2.3e15 s; a negative granule was read as unsigned.
TEST(EventTimes, EventsWithoutAGranuleOrWithANegativeOneKeepTheTimeOrder)
{
    const struct {
        const char* what;
        int64_t granule; // of the second event, -2: as the writer lays it out
        std::vector<double> times;
        QString texts;
        QStringList warnings;
    } cases[] = {
        {"three events, the first two on one page", -2, {1.5, 2.5}, "a\nbc", {}},
        {"a negative granule", -16000, {1.2, 2.5}, "ab\nc", {"events: part of it is damaged or missing"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        rec::EncodedStream events = rec::EventStreamEncoder::status({{1.2, u"a"}, {1.5, u"b"}, {2.5, u"c"}});
        events.packetPerPage = c.granule != -2;
        if (c.granule != -2)
            events.packets.at(2).granule = c.granule;
        rec::RecordingWriter writer;
        writer.add(rec::ULawStreamEncoder().encode(rec::SignalGenerator::noise(3, 8000)));
        writer.add(std::move(events));
        const Decoded d = decode(writer.bytes());
        std::vector<double> times;
        for (const EventData& e : d.events)
            times.push_back(e.time);
        EXPECT_EQ(times, c.times);
        QString texts;
        for (const EventData& e : d.events)
            texts += e.text;
        EXPECT_EQ(texts, c.texts);
        EXPECT_EQ(d.warnings, c.warnings);
    }
}

// Fault: of two recordings one after the other (as `cat a.ogg b.ogg`
// makes), the second played over the first from 0 s on the right channel,
// or into the first's streams, and its events were lost, without a word.
TEST(Chained, AChainedFileSaysSoAndPlaysItsFirstRecordingAlone)
{
    for (const bool equalSerials : {true, false}) {
        SCOPED_TRACE(equalSerials ? "equal serial numbers" : "other serial numbers");
        rec::RecordingWriter first;
        first.add(rec::ULawStreamEncoder().encode(rec::SignalGenerator::noise(2, 8000)));
        first.add(rec::EventStreamEncoder::status({{0.5, u"a"}}));
        rec::RecordingWriter::Options options;
        if (!equalSerials)
            options.firstSerial = 0x7000;
        rec::RecordingWriter second(options);
        second.add(rec::ULawStreamEncoder().encode(rec::SignalGenerator::noise(3, 8000)));
        second.add(rec::EventStreamEncoder::status({{1, u"b"}}));
        const Bytes alone = first.bytes();
        Bytes file = alone;
        const Bytes more = second.bytes();
        file.insert(file.end(), more.begin(), more.end());
        const Decoded d = decode(file);
        const Decoded want = decode(alone);
        EXPECT_EQ(d.leg0, want.leg0);
        EXPECT_TRUE(d.leg1.empty());
        ASSERT_EQ(d.events.size(), 1);
        EXPECT_EQ(d.events[0].time, 0.5);
        EXPECT_EQ(d.warnings, QStringList {"several recordings are chained in it; only the first is played"});
    }
    // A stream's first page twice is a repeated page, not a further recording.
    rec::RecordingWriter writer;
    writer.add(rec::ULawStreamEncoder().encode(rec::SignalGenerator::noise(2, 8000)));
    std::vector<Span> spans;
    const Bytes file = writer.bytes(&spans);
    Bytes twice = file;
    twice.insert(twice.begin() + std::ptrdiff_t(spans[0].size), file.begin(), file.begin() + std::ptrdiff_t(spans[0].size));
    const Decoded d = decode(twice);
    EXPECT_EQ(d.leg0, decode(file).leg0);
    EXPECT_TRUE(d.warnings.isEmpty()) << d.warnings.join('\n').toStdString();
}

// Fault: in a FLAC stream whose frames go from one channel to two, the
// second leg began where the first stereo frame begins, not at 0 s.
TEST(FlacChannels, ASecondChannelThatJoinsLaterKeepsItsTime)
{
    rec::FlacStreamEncoder::Options options;
    options.blockSize = 1024;
    const std::vector<int16_t> left = rec::SignalGenerator::sweep(200, 3000, 4);
    const std::vector<int16_t> right = rec::SignalGenerator::noise(4, 8000);
    rec::EncodedStream mono = rec::FlacStreamEncoder(options).encode({left});
    const rec::EncodedStream stereo = rec::FlacStreamEncoder(options).encode({left, right});
    // The mono stream's header and first 12 frames, then stereo frames.
    const size_t frames = 12;
    ASSERT_EQ(mono.packets.size(), stereo.packets.size());
    for (size_t i = mono.headerPackets + frames; i < mono.packets.size(); ++i)
        mono.packets[i] = stereo.packets[i];
    rec::RecordingWriter writer;
    writer.add(mono);
    const Bytes file = writer.bytes();
    const Decoded d = decode(file);
    expectSameOnWorkers(file, d);
    EXPECT_EQ(d.leg0, left);
    ASSERT_EQ(d.leg1.size(), left.size());
    const size_t joins = frames * 1024;
    EXPECT_TRUE(std::all_of(d.leg1.begin(), d.leg1.begin() + joins, [](int16_t v) { return v == 0; }));
    EXPECT_TRUE(std::equal(d.leg1.begin() + joins, d.leg1.end(), right.begin() + joins));
}

// Fault: libFLAC numbers the frames of a fixed-size stream by the block
// size the stream information gives; where that was wrong (as in the FLAC
// suite's faulty files) frames overlapped and the leg came out short and
// wrong, without a word, where flac -d decodes every frame.
TEST(FlacStreamInformation, WrongBlockOrFrameSizesInItMoveNoFrame)
{
    const struct {
        const char* what;
        size_t offset; // in the first packet: STREAMINFO starts at 17
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"block sizes half those of the frames", 17, {0x08, 0x00, 0x08, 0x00}},
        {"a minimum block size of 16", 17, {0x00, 0x10}},
        {"a maximum frame size of 16 bytes", 24, {0x00, 0x00, 0x10}},
    };
    const std::vector<int16_t> pcm = rec::SignalGenerator::sweep(200, 3000, 6);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        rec::EncodedStream flac = rec::FlacStreamEncoder().encode({pcm});
        std::copy(c.bytes.begin(), c.bytes.end(), flac.packets.at(0).data.begin() + std::ptrdiff_t(c.offset));
        rec::RecordingWriter writer;
        writer.add(std::move(flac));
        const Bytes file = writer.bytes();
        const Decoded d = decode(file);
        expectSameOnWorkers(file, d);
        EXPECT_EQ(d.leg0, pcm);
        EXPECT_TRUE(d.warnings.isEmpty()) << d.warnings.join('\n').toStdString();
    }
}

} // namespace
