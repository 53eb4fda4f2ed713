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

// What an export makes of the same file, decoding FLAC on workers, is what
// the player makes of it.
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

} // namespace
