/*
 * Builds recordings in memory, seeks in them over http, https and from a local file, and checks
 * the byte offset and call length found against the page table the writer reported. runSeek drives
 * an OggSeeker over a RangeSource and gathers its signals into an Outcome, while Call::restartFor
 * works out the expected offset separately from the pages' granules. The server and file tests
 * share one call, so both kinds of source are held to the same answers. The last test needs no
 * source: it hands made-up response headers to judgeRangeAnswer and checks the verdict.
 */
#include "RangeTestServer.h"
#include "TestPki.h"
#include "Wait.h"
#include "reader/QUrlReader.h"
#include "reader/FileRangeSource.h"
#include "reader/HttpRange.h"
#include "reader/HttpRangeSource.h"
#include "reader/OggSeeker.h"
#include "tools/ALawStreamEncoder.h"
#include "tools/EventStreamEncoder.h"
#include "tools/FlacStreamEncoder.h"
#include "tools/OpusStreamEncoder.h"
#include "tools/RecordingWriter.h"
#include "tools/SignalGenerator.h"
#include "tools/SpeexStreamEncoder.h"
#include "tools/ULawStreamEncoder.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace {

// A two-leg mu-law call with a status stream, and where its pages lie.
struct Call {
    QByteArray bytes;
    std::vector<rec::RecordingWriter::PageSpan> pages;
    std::set<uint32_t> voice;

    // Encoded on first use and then shared by the tests as a const reference; a test that needs
    // damaged bytes works on its own copy.
    static const Call& twoLegs()
    {
        static const Call call = [] {
            Call c;
            rec::RecordingWriter w;
            // Legs of different lengths: the longer one sets the length.
            w.add(rec::ULawStreamEncoder().encode(rec::SignalGenerator::noise(600, 8000, 1)));
            w.add(rec::ULawStreamEncoder().encode(rec::SignalGenerator::noise(590.5, 8000, 2)));
            w.add(rec::EventStreamEncoder::status({{1.5, u"Ringing"}, {500, u"Hold"}}));
            // The writer fills the page table in the same call that lays out the bytes, so the
            // offsets in `pages` index straight into `bytes`.
            const auto b = w.bytes(&c.pages);
            c.bytes = QByteArray(reinterpret_cast<const char*>(b.data()), qsizetype(b.size()));
            // Serials are looked up by the order of the add() calls: 0 and 1 are the two legs. The
            // status stream, added third, is left out so that its pages never count as a place to
            // restart.
            c.voice = {w.serial(0), w.serial(1)};
            return c;
        }();
        return call;
    }
    // The first voice page whose granule lies past `seconds`.
    qint64 restartFor(double seconds) const
    {
        // A granule counts the samples up to the end of its page, 8000 to the second here, and the
        // header pages are skipped by asking for more than 0. The comparison is strict because a
        // page that ends exactly at the target holds nothing after it. For 312.25 s the page
        // wanted is the first one, of either leg, with a granule above 2498000.
        for (const auto& p : pages)
            if (voice.count(p.serial) && p.granule > 0 && double(p.granule) / 8000 > seconds)
                return qint64(p.offset);
        // No voice page ends later than `seconds`, which is the case from 600 s on: the answer is
        // then the end of the file.
        return bytes.size();
    }
};

// What one seek reported; a field stays empty if its signal never came. A finished seek has an
// offset or a failure, and after a timeout both are empty.
struct Outcome {
    std::optional<double> length;
    std::optional<qint64> offset;
    std::optional<RangeSource::Failure> failure;
    QString message;
};

// Runs one seek to its end and returns what was signalled. The slots are connected before seek()
// is called, so an answer given inside that call is caught as well as one that comes later through
// the event loop.
Outcome runSeek(RangeSource& source, double target)
{
    OggSeeker seeker(&source);
    Outcome o;
    QObject::connect(&seeker, &OggSeeker::lengthFound, [&](double s) { o.length = s; });
    QObject::connect(&seeker, &OggSeeker::seekFound, [&](double, qint64 at) { o.offset = at; });
    QObject::connect(&seeker, &OggSeeker::failed, [&](RangeSource::Failure f, const QString& m) {
        o.failure = f;
        o.message = m;
    });
    seeker.seek(target);
    // The length alone does not end the wait. Callers read `length` once an offset is there, so
    // the seeker has to report the length no later than the offset.
    EXPECT_TRUE(waitUntil([&] { return o.offset || o.failure; }, 10000));
    return o;
}

struct ServerCase {
    const char* name;
    RangeMode mode;
    std::optional<RangeSource::Failure> failure; // none: every seek is found
    const char* message;                         // the start of the failure's text
};

// GoogleTest finds this overload by its name and prints the row's name in its messages instead of
// the raw bytes of the struct.
void PrintTo(const ServerCase& c, std::ostream* os)
{
    *os << c.name;
}

class SeekOverHttp : public ::testing::TestWithParam<ServerCase> {};

// Each row guards one way a server answers range requests: the seek lands
// on the first page past the target (0, the middle, the last second) in a
// few reads, or fails with its message instead of fetching the whole file.
TEST_P(SeekOverHttp, FindsTheRestartPageOrSaysWhyNot)
{
    const ServerCase& c = GetParam();
    const Call& call = Call::twoLegs();
    // 599 s lies beyond the end of the shorter leg at 590.5 s, so only the longer leg still has a
    // page to restart from.
    for (double target : {0.0, 312.25, 599.0}) {
        SCOPED_TRACE(target);
        // A new server for each target, because it counts its requests: the modes that change the
        // size or the ETag answer the first request unchanged and differ from the second on.
        auto server = rangeServer(call.bytes, c.mode);
        HttpRangeSource source(QUrl(server->url("/call.ogg")));
        const Outcome o = runSeek(source, target);
        if (!c.failure) {
            ASSERT_FALSE(o.failure) << o.message.toStdString();
            EXPECT_NEAR(*o.length, 600.0, 1e-9);
            EXPECT_EQ(*o.offset, call.restartFor(target));
            // Head, tail and a handful of probes, not a walk through the file.
            EXPECT_LE(server->requests.size(), 8);
            // The line breaks on both sides make the whole field match, so a range whose last
            // number merely starts with the same digits would not pass.
            const QByteArray head = "\r\nRange: bytes=0-" + QByteArray::number(OggSeeker::headWindow - 1) + "\r\n";
            EXPECT_TRUE(server->requests.front().contains(head));
        } else {
            ASSERT_TRUE(o.failure);
            EXPECT_EQ(*o.failure, *c.failure);
            // Only the start is compared, since some messages go on with values such as the two
            // sizes.
            EXPECT_TRUE(o.message.startsWith(QString::fromLatin1(c.message))) << o.message.toStdString();
            EXPECT_FALSE(o.offset);
        }
    }
}

// The row names become part of the test names, so they must be unique and hold no spaces or
// punctuation. WholeFileToARangeRequest expects the same failure as RangesRefused although that
// server announces Accept-Ranges: the announcement does not count if the answer is a 200.
INSTANTIATE_TEST_SUITE_P(
    Servers, SeekOverHttp,
    ::testing::Values(
        ServerCase {"RangesServed", RangeMode::Served, std::nullopt, ""},
        ServerCase {"RangesRefused", RangeMode::Refused, RangeSource::NotSeekable,
                    "The server does not support seeking; waiting for the download"},
        ServerCase {"WholeFileToARangeRequest", RangeMode::WholeAnswer, RangeSource::NotSeekable,
                    "The server does not support seeking; waiting for the download"},
        ServerCase {"ClosesMidRange", RangeMode::ClosesMidRange, RangeSource::ReadError,
                    "The server closed the connection after 4096 of the 8192 bytes"},
        ServerCase {"SizeChangesBetweenRequests", RangeMode::SizeChanges, RangeSource::Changed,
                    "The recording changed on the server: its size went from"},
        ServerCase {"EtagChangesBetweenRequests", RangeMode::EtagChanges, RangeSource::Changed,
                    "The recording changed on the server: its ETag went from \"v1\" to \"v2\""}),
    [](const auto& info) { return std::string(info.param.name); });

// Over https the certificate is checked as the reader checks it: a good
// one serves the seek, a refused one fails it with the reason.
TEST(SeekOverHttps, VerifiesTheCertificate)
{
    ASSERT_TRUE(TestPki::get().ok);
    // The setting is static rather than part of one source, so it is made before the loop creates
    // any and is reset after it.
    QUrlReader::setTrustedCaFile(TestPki::get().caFile);
    const Call& call = Call::twoLegs();
    // The rows keep pointers to these two configurations, so both have to live until the loop is
    // done.
    const QSslConfiguration good = TestPki::serverConfig(TestPki::get().good);
    const QSslConfiguration expired = TestPki::serverConfig(TestPki::get().expired);
    struct Row {
        const char* name;
        const QSslConfiguration* tls;
        const char* failure;
    } rows[] = {{"good", &good, nullptr}, {"expired", &expired, "certificate expired"}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        auto server = rangeServer(call.bytes, RangeMode::Served, r.tls);
        HttpRangeSource source(QUrl(server->url("/call.ogg", "https")));
        const Outcome o = runSeek(source, 312.25);
        if (r.failure) {
            ASSERT_TRUE(o.failure);
            EXPECT_EQ(o.message, QString::fromLatin1(r.failure));
        } else {
            ASSERT_FALSE(o.failure) << o.message.toStdString();
            EXPECT_EQ(*o.offset, call.restartFor(312.25));
        }
    }
    QUrlReader::setTrustedCaFile(QString());
}

// A local file: the same answers, read by seek.
TEST(SeekInFile, FindsTheSamePagesAsOverHttp)
{
    const Call& call = Call::twoLegs();
    QTemporaryDir dir;
    QFile f(dir.filePath("call.ogg"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(call.bytes);
    f.close();
    // 590.6 s falls just after the shorter leg has ended; 600 s is the exact end of the call and
    // 4000 s far beyond it.
    for (double target : {0.0, 0.0625, 100.0, 590.6, 599.0, 600.0, 4000.0}) {
        SCOPED_TRACE(target);
        FileRangeSource source(f.fileName());
        const Outcome o = runSeek(source, target);
        ASSERT_FALSE(o.failure) << o.message.toStdString();
        // From 600 s on restartFor alone would give the file size, as no granule is later. The
        // seeker is expected to stay on the last page instead, the one ending at granule 4800000,
        // which 599.999 s (4799992 samples) still selects.
        EXPECT_EQ(*o.offset, call.restartFor(std::min(target, 599.999)));
    }

    // Creating a source for a file that does not exist reports nothing here; the error has to
    // arrive through the seek's failed signal.
    FileRangeSource missing(dir.filePath("none.ogg"));
    const Outcome o = runSeek(missing, 10);
    ASSERT_TRUE(o.failure);
    EXPECT_EQ(*o.failure, RangeSource::ReadError);
}

// What is not a recording with voice fails with a message, never a hang.
TEST(SeekInFile, FilesWithoutVoiceFailWithAMessage)
{
    const Call& call = Call::twoLegs();
    QByteArray noise(200000, Qt::Uninitialized);
    // The bytes come from a fixed formula rather than a random source, so each run tests the same
    // noise.
    for (qsizetype i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 2654435761u) >> 13);
    // The voice pages' capture patterns broken: only the head is left.
    QByteArray broken = call.bytes;
    qsizetype headEnd = 0;
    // Only voice pages with audio are touched. The status pages stay readable in `broken`, so its
    // length of 0 also shows that events at 1.5 s and 500 s do not stretch a call.
    for (const auto& p : call.pages) {
        if (call.voice.count(p.serial) && p.granule > 0) {
            // An Ogg page starts with the letters OggS; with the first one overwritten, a search
            // for pages no longer finds this one.
            broken[qsizetype(p.offset)] = 'X';
            if (headEnd == 0)
                headEnd = qsizetype(p.offset);
        }
    }
    const struct {
        const char* name;
        QByteArray bytes;
        const char* message;
    } rows[] = {
        {"empty", {}, "The recording has no voice stream"},
        {"noise", noise, "The recording has no voice stream"},
        {"headers only", call.bytes.left(headEnd), nullptr},
        {"voice pages damaged", broken, nullptr},
    };
    QTemporaryDir dir;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        QFile f(dir.filePath("bad.ogg"));
        // The rows share one path, so the file is emptied first: what an earlier row wrote must
        // not trail a shorter one.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(r.bytes);
        // Closing writes out what QFile still buffers, before the source opens the same path.
        f.close();
        FileRangeSource source(f.fileName());
        const Outcome o = runSeek(source, 30);
        if (r.message) {
            ASSERT_TRUE(o.failure);
            EXPECT_EQ(o.message, QString::fromLatin1(r.message));
        } else {
            // Streams without a page of audio: a call of no length, and
            // the seek lands on the head's end.
            ASSERT_FALSE(o.failure) << o.message.toStdString();
            EXPECT_EQ(*o.length, 0.0);
            EXPECT_LE(*o.offset, qint64(r.bytes.size()));
        }
    }
}

// The length of a call is the latest end among its voice streams, each on
// its codec's clock; streams that are not voice do not count.
TEST(SeekInFile, LengthFromTheLastGranuleOfEachCodec)
{
    struct Row {
        const char* codec;
        rec::EncodedStream stream;
        double seconds;
    };
    const auto tone = [](double s) { return rec::SignalGenerator::sine(440, s); };
    std::vector<Row> rows;
    rows.push_back({"ulaw", rec::ULawStreamEncoder().encode(tone(7.5)), 7.5});
    rows.push_back({"alaw", rec::ALawStreamEncoder().encode(tone(3.25)), 3.25});
    rows.push_back({"speex", rec::SpeexStreamEncoder().encode(tone(6.02)), 6.02});
    rows.push_back({"opus", rec::OpusStreamEncoder().encode(tone(4.0)), 4.0});
    rows.push_back({"flac", rec::FlacStreamEncoder().encode({tone(5.0)}), 5.0});
    QTemporaryDir dir;
    for (auto& row : rows) {
        SCOPED_TRACE(row.codec);
        rec::RecordingWriter w;
        w.add(std::move(row.stream));
        // The event at 20 s is later than the end of any row's audio, the longest being 7.5 s. If
        // status streams counted, the length would come out near 20 s and miss the tolerance.
        w.add(rec::EventStreamEncoder::status({{20, u"Hold"}}));
        const QString path = dir.filePath(QString::fromLatin1(row.codec) + ".ogg");
        w.writeFile(path.toStdString());
        FileRangeSource source(path);
        const Outcome o = runSeek(source, 1.0);
        ASSERT_FALSE(o.failure) << o.message.toStdString();
        // Whole packets: the last one may be padded out.
        EXPECT_NEAR(*o.length, row.seconds, 0.03);
    }
}

// What a range answer says, field by field.
TEST(RangeAnswer, JudgesStatusContentRangeAndVersion)
{
    const auto answer = [](int status, QList<QPair<QString, QString>> fields) {
        HttpResponseHeader h(status, "x");
        for (const auto& [k, v] : fields)
            h.addValue(k, v);
        return h;
    };
    // What an earlier answer said about the file; every row is judged against it.
    ResourceVersion first;
    first.size = 1000;
    first.etag = "\"a\"";
    first.lastModified = "Mon, 01 Jan 2024 00:00:00 GMT";
    struct Row {
        const char* name;
        HttpResponseHeader response;
        // Both ends are inclusive, so 10 to 19 asks for 10 bytes; -1 as `to` leaves the end open.
        qint64 from, to;
        RangeAnswer::Kind kind;
    } rows[] = {
        {"exact", answer(206, {{"Content-Range", "bytes 10-19/1000"}, {"Content-Length", "10"}}), 10, 19, RangeAnswer::Partial},
        {"shortened at the end", answer(206, {{"Content-Range", "bytes 990-999/1000"}}), 990, 1500, RangeAnswer::Partial},
        {"open-ended", answer(206, {{"Content-Range", "bytes 990-999/1000"}}), 990, -1, RangeAnswer::Partial},
        {"whole file", answer(200, {{"Content-Length", "1000"}}), 10, 19, RangeAnswer::Whole},
        {"other start", answer(206, {{"Content-Range", "bytes 0-9/1000"}}), 10, 19, RangeAnswer::Invalid},
        {"longer than asked", answer(206, {{"Content-Range", "bytes 10-29/1000"}}), 10, 19, RangeAnswer::Invalid},
        {"shortened inside", answer(206, {{"Content-Range", "bytes 10-15/1000"}}), 10, 19, RangeAnswer::Invalid},
        {"no Content-Range", answer(206, {}), 10, 19, RangeAnswer::Invalid},
        {"garbled Content-Range", answer(206, {{"Content-Range", "bytes 10-19/abc"}}), 10, 19, RangeAnswer::Invalid},
        {"past the total", answer(206, {{"Content-Range", "bytes 10-1000/1000"}}), 10, 1000, RangeAnswer::Invalid},
        {"length mismatch", answer(206, {{"Content-Range", "bytes 10-19/1000"}, {"Content-Length", "9"}}), 10, 19,
         RangeAnswer::Invalid},
        {"not satisfiable", answer(416, {{"Content-Range", "bytes */1000"}}), 2000, 2010, RangeAnswer::Invalid},
        {"size changed", answer(206, {{"Content-Range", "bytes 10-19/1001"}}), 10, 19, RangeAnswer::Changed},
        {"etag changed", answer(206, {{"Content-Range", "bytes 10-19/1000"}, {"ETag", "\"b\""}}), 10, 19, RangeAnswer::Changed},
        {"modified", answer(206, {{"Content-Range", "bytes 10-19/1000"}, {"Last-Modified", "Tue, 02 Jan 2024 00:00:00 GMT"}}),
         10, 19, RangeAnswer::Changed},
        {"validators dropped", answer(206, {{"Content-Range", "bytes 10-19/1000"}}), 10, 19, RangeAnswer::Partial},
    };
    // An answer may stop early only where the file does: 990-999 is fine for 990-1500 of 1000
    // bytes, while 10-15 for 10-19 is Invalid. The last byte of 1000 is 999, which makes 10-1000
    // Invalid too. A validator that differs means Changed, but one that is absent does not.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const RangeAnswer a = judgeRangeAnswer(r.response, r.from, r.to, &first);
        EXPECT_EQ(a.kind, r.kind) << a.message.toStdString();
        // A message goes with a refusal and with nothing else: it is empty exactly for Partial and
        // Whole.
        EXPECT_EQ(a.message.isEmpty(), r.kind == RangeAnswer::Partial || r.kind == RangeAnswer::Whole);
    }
    // Without an earlier version to compare with, the answer still yields one. Its size is the
    // total after the slash, 1000, and not the 10 bytes of the range.
    const RangeAnswer a = judgeRangeAnswer(answer(206, {{"Content-Range", "bytes 10-19/1000"}, {"Accept-Ranges", "bytes"}}), 10, 19);
    EXPECT_EQ(a.version.size, 1000);
    EXPECT_TRUE(a.version.acceptsRanges);
}

} // namespace
