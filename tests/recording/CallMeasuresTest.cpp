// The measures of calls made from a script, decoded by the product's own
// assembly, against the script.

#include "recording/CallMeasures.h"
#include "recording/EventList.h"
#include "recording/PcmStore.h"
#include "tests/recording/CallScript.h"
#include "tests/recording/RecordingDecoder.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using calltest::Script;
using calltest::Span;

// Both legs: turns, a pause under the silence threshold, a 300 ms overlap
// started by the second leg, a 200 ms one too short to count, a 2 s one
// started by the first leg, 7 s of dead air and 6 s more at the end.
const Script conversation = [] {
    Script s;
    s.seconds = 56;
    s.legs[0] = { { 1.0, 6.0 }, { 15.0, 22.3 }, { 30.0, 31.5 }, { 36.0, 38.0 }, { 47.0, 50.0 } };
    s.legs[1] = { { 6.5, 14.0 }, { 22.0, 28.0 }, { 31.3, 32.0 }, { 33.0, 40.0 } };
    s.events = { { 0.5, u"Connected" }, { 41.0, u"Hold" }, { 46.0, u"Resume" },
                 { 51.0, u"Transfer" }, { 51.0, u"Hold" }, { 54.5, u"Resume" }, { 55.0, u"Resume" } };
    return s;
}();
const std::vector<Span> silences = { { 40.0, 47.0 }, { 50.0, 56.0 } };
const std::vector<Span> overtalks = { { 22.0, 22.3 }, { 36.0, 38.0 } };
const std::vector<int> startedBy = { 1, 0 };
const std::vector<Span> holds = { { 41.0, 46.0 }, { 51.0, 54.5 } };

constexpr double edgeTolerance = 0.020;

CallMeasures measure(const std::vector<uint8_t>& file, const CallMeasures::Parameters& p = {})
{
    rectest::RecordingDecoder decoder;
    decoder.run(file);
    return measureCall(*decoder.recording, p);
}

void expectSpans(const std::vector<CallMeasures::Span>& found, const std::vector<Span>& script, const char* what)
{
    ASSERT_EQ(found.size(), script.size()) << what;
    for (size_t i = 0; i < script.size(); ++i) {
        EXPECT_NEAR(found[i].from, script[i].from, edgeTolerance) << what << " span " << i;
        EXPECT_NEAR(found[i].to, script[i].to, edgeTolerance) << what << " span " << i;
    }
}

struct Noise {
    const char* name;
    double snrDb;
    double talkRms;
};

void PrintTo(const Noise& noise, std::ostream* os)
{
    *os << noise.name;
}

class CallMeasuresTest : public ::testing::TestWithParam<Noise> {};

TEST_P(CallMeasuresTest, EverySpanOfTheScriptIsFoundAtItsPlace)
{
    const CallMeasures m = measure(calltest::writeCall(conversation, GetParam().snrDb, GetParam().talkRms));
    EXPECT_DOUBLE_EQ(m.duration, conversation.seconds);
    ASSERT_EQ(m.legs.size(), 2u);
    for (int l = 0; l < 2; ++l) {
        SCOPED_TRACE(l);
        expectSpans(m.legs[size_t(l)].talk, conversation.legs[l], "talk");
        double scripted = 0;
        for (const Span& s : conversation.legs[l])
            scripted += s.to - s.from;
        EXPECT_NEAR(m.legs[size_t(l)].talkTime, scripted, edgeTolerance * conversation.legs[l].size());
        EXPECT_NEAR(m.legs[size_t(l)].talkShare, scripted / conversation.seconds, 0.01);
    }
    expectSpans(m.silences, silences, "silence");
    EXPECT_EQ(m.silence.count, 2);
    EXPECT_NEAR(m.silence.longest, 7.0, edgeTolerance);

    std::vector<CallMeasures::Span> overtalkSpans;
    for (const CallMeasures::Overtalk& o : m.overtalks)
        overtalkSpans.push_back(o.span);
    expectSpans(overtalkSpans, overtalks, "overtalk");
    for (size_t i = 0; i < m.overtalks.size() && i < startedBy.size(); ++i)
        EXPECT_EQ(m.overtalks[i].startedBy, startedBy[i]) << "overtalk " << i;
    EXPECT_EQ(m.legs[0].interruptions, 1);
    EXPECT_EQ(m.legs[1].interruptions, 1);

    // Hold comes from the events alone: exact. The Hold merged with the
    // Transfer at the same time still counts; the last Resume has no Hold.
    ASSERT_EQ(m.holds.size(), holds.size());
    for (size_t i = 0; i < holds.size(); ++i) {
        EXPECT_DOUBLE_EQ(m.holds[i].from, holds[i].from);
        EXPECT_DOUBLE_EQ(m.holds[i].to, holds[i].to);
    }
    EXPECT_DOUBLE_EQ(m.hold.total, 8.5);
    ASSERT_EQ(m.unmatchedHoldEvents.size(), 1u);
    EXPECT_EQ(m.unmatchedHoldEvents[0].text, QStringLiteral("Resume"));
    EXPECT_DOUBLE_EQ(m.unmatchedHoldEvents[0].time, 55.0);
}

// Clean, and with white noise 20 dB under the talk on both legs; loud
// talk puts that noise over the highest threshold a floor may give.
INSTANTIATE_TEST_SUITE_P(Levels, CallMeasuresTest,
                         ::testing::Values(Noise { "Clean", INFINITY, 4000 }, Noise { "Snr20dB", 20.0, 4000 },
                                           Noise { "LoudSnr20dB", 20.0, 12000 }, Noise { "SoftSnr20dB", 20.0, 600 }),
                         [](const ::testing::TestParamInfo<Noise>& info) { return std::string(info.param.name); });

// Legs of many minutes are measured in pieces on worker threads: the
// conversation ten times over, its pieces meeting inside talk, must give
// every span of every turn, and the loudness and peak of one turn.
TEST(CallMeasures, LongLegsMeasuredInPiecesAgreeWithOneTurn)
{
    rectest::RecordingDecoder decoder;
    decoder.run(calltest::writeCall(conversation, 20.0));
    const CallMeasures once = measureCall(*decoder.recording);
    constexpr int turns = 10;
    std::vector<std::shared_ptr<const PcmStore>> legs;
    for (int l = 0; l < 2; ++l) {
        const std::vector<int16_t> samples = rectest::samplesOf(decoder.leg(l));
        auto leg = std::make_shared<PcmStore>();
        for (int t = 0; t < turns; ++t)
            leg->append(samples.data(), unsigned(samples.size()));
        legs.push_back(leg);
    }
    const CallMeasures m = measureCall(legs, EventList());
    EXPECT_DOUBLE_EQ(m.duration, turns * conversation.seconds);
    for (size_t l = 0; l < 2; ++l) {
        SCOPED_TRACE(l);
        const std::vector<Span>& script = conversation.legs[l];
        ASSERT_EQ(m.legs[l].talk.size(), turns * script.size());
        for (size_t i = 0; i < m.legs[l].talk.size(); ++i) {
            const double offset = double(i / script.size()) * conversation.seconds;
            EXPECT_NEAR(m.legs[l].talk[i].from, script[i % script.size()].from + offset, edgeTolerance) << i;
            EXPECT_NEAR(m.legs[l].talk[i].to, script[i % script.size()].to + offset, edgeTolerance) << i;
        }
        EXPECT_NEAR(*m.legs[l].loudnessLufs, *once.legs[l].loudnessLufs, 0.05);
        EXPECT_DOUBLE_EQ(*m.legs[l].peakDbfs, *once.legs[l].peakDbfs);
    }
    EXPECT_EQ(m.overtalk.count, turns * 2);
    EXPECT_EQ(m.silence.count, turns * 2);
}

TEST(CallMeasures, HoldEventsPairInOrderAndTheRestAreUnmatched)
{
    struct Case {
        const char* fault;
        std::vector<std::pair<double, QString>> events;
        double total;
        int pairs;
        int unmatched;
    };
    const Case cases[] = {
        { "a second Hold while on hold restarting it", { { 1, "Hold" }, { 2, "Hold" }, { 5, "Resume" } }, 4, 1, 1 },
        { "a Resume before any Hold taken for a pair", { { 1, "Resume" }, { 2, "Hold" }, { 3, "Resume" } }, 1, 1, 1 },
        { "a hold still open at the end counted", { { 1, "Hold" }, { 2, "Resume" }, { 4, "Hold" } }, 1, 1, 1 },
        { "texts that only contain the words taken for them", { { 1, "Holding" }, { 2, "On Hold" }, { 3, "resume" } }, 0, 0, 0 },
        { "a line of a merged text missed", { { 1, "Ringing\nHold" }, { 3, " Resume " } }, 2, 1, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        EventList events;
        for (const auto& [time, text] : c.events)
            events.append(time, text);
        const CallMeasures m = measureCall({}, events);
        EXPECT_DOUBLE_EQ(m.hold.total, c.total);
        EXPECT_EQ(m.hold.count, c.pairs);
        EXPECT_EQ(int(m.unmatchedHoldEvents.size()), c.unmatched);
    }
}

TEST(CallMeasures, EdgesOfTheCall)
{
    // No legs at all: nothing to divide by.
    const CallMeasures none = measureCall({}, EventList());
    EXPECT_EQ(none.duration, 0);
    EXPECT_EQ(none.silence.count, 0);
    EXPECT_EQ(none.silence.share, 0);

    // One leg of digital silence: all of it one silence, no loudness, no
    // peak, and no overtalk without a second leg.
    Script quiet;
    quiet.seconds = 8;
    quiet.legCount = 1;
    const CallMeasures q = measure(calltest::writeCall(quiet));
    ASSERT_EQ(q.legs.size(), 1u);
    EXPECT_TRUE(q.legs[0].talk.empty());
    EXPECT_FALSE(q.legs[0].loudnessLufs.has_value());
    EXPECT_FALSE(q.legs[0].peakDbfs.has_value());
    ASSERT_EQ(q.silences.size(), 1u);
    EXPECT_DOUBLE_EQ(q.silences[0].to, 8.0);
    EXPECT_DOUBLE_EQ(q.silence.share, 1.0);
    const QJsonObject json = q.toJson();
    EXPECT_TRUE(json[QStringLiteral("legs")].toArray()[0].toObject()[QStringLiteral("loudnessLufs")].isNull());
    EXPECT_EQ(q.csvRow().size(), CallMeasures::csvHeader().size());

    // Talk from the first sample and to the last; an overlap just at the
    // minimum counts, one 60 ms short of it does not.
    Script tail;
    tail.seconds = 12;
    tail.legs[0] = { { 0.0, 3.0 }, { 5.0, 12.0 } };
    tail.legs[1] = { { 2.7, 5.0 }, { 11.75, 11.99 } };
    const CallMeasures t = measure(calltest::writeCall(tail));
    expectSpans(t.legs[0].talk, tail.legs[0], "talk");
    ASSERT_EQ(t.overtalks.size(), 1u);
    EXPECT_NEAR(t.overtalks[0].span.from, 2.7, edgeTolerance);
    EXPECT_EQ(t.overtalks[0].startedBy, 1);
    EXPECT_EQ(t.silence.count, 0);
    EXPECT_EQ(t.csvRow().size(), CallMeasures::csvHeader().size());
}

TEST(CallMeasures, JsonHoldsEveryFigureAndSpanToTheMillisecond)
{
    const CallMeasures m = measure(calltest::writeCall(conversation));
    const QJsonObject json = QJsonDocument::fromJson(QJsonDocument(m.toJson()).toJson()).object();
    EXPECT_EQ(json[QStringLiteral("duration")].toDouble(), 56.0);
    const QJsonArray legs = json[QStringLiteral("legs")].toArray();
    ASSERT_EQ(legs.size(), 2);
    EXPECT_EQ(legs[1].toObject()[QStringLiteral("name")].toString(), QStringLiteral("call2"));
    EXPECT_EQ(legs[0].toObject()[QStringLiteral("talk")].toArray().size(), 5);
    const QJsonArray overtalk = json[QStringLiteral("overtalk")].toObject()[QStringLiteral("spans")].toArray();
    ASSERT_EQ(overtalk.size(), 2);
    EXPECT_EQ(overtalk[0].toObject()[QStringLiteral("startedBy")].toString(), QStringLiteral("call2"));
    const QJsonObject hold = json[QStringLiteral("hold")].toObject();
    EXPECT_EQ(hold[QStringLiteral("total")].toDouble(), 8.5);
    EXPECT_EQ(hold[QStringLiteral("unmatched")].toArray().size(), 1);
    // Every time is a whole number of milliseconds.
    const QJsonArray talk = legs[0].toObject()[QStringLiteral("talk")].toArray();
    for (const QJsonValue& span : talk) {
        for (const QJsonValue& t : span.toArray())
            EXPECT_DOUBLE_EQ(t.toDouble() * 1000, std::round(t.toDouble() * 1000));
    }
    EXPECT_EQ(csvField(QStringLiteral("a,b \"c\"")), QStringLiteral("\"a,b \"\"c\"\"\""));
}

// The reference meter: ffmpeg's ebur128 filter on the same leg as a WAV,
// its integrated loudness read to the thousandth from the filter's metadata
// (its summary prints only a tenth).
std::optional<double> ffmpegLoudness(const std::vector<int16_t>& pcm, const QString& dir)
{
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty())
        return std::nullopt;
    const QString wav = QDir(dir).filePath(QStringLiteral("leg.wav"));
    QFile f(wav);
    if (!f.open(QIODevice::WriteOnly))
        return std::nullopt;
    const auto u32 = [&](uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
    const auto u16 = [&](uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
    const uint32_t bytes = uint32_t(pcm.size() * 2);
    f.write("RIFF");
    u32(36 + bytes);
    f.write("WAVEfmt ");
    u32(16);
    u16(1);
    u16(1);
    u32(8000);
    u32(16000);
    u16(2);
    u16(16);
    f.write("data");
    u32(bytes);
    f.write(reinterpret_cast<const char*>(pcm.data()), bytes);
    f.close();
    QProcess p;
    p.start(ffmpeg, { QStringLiteral("-nostats"), QStringLiteral("-hide_banner"), QStringLiteral("-i"), wav,
                      QStringLiteral("-af"), QStringLiteral("ebur128=metadata=1,ametadata=print:key=lavfi.r128.I"),
                      QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-") });
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return std::nullopt;
    const QString log = QString::fromUtf8(p.readAllStandardError());
    // The last value printed is the whole leg's.
    const QRegularExpression integrated(QStringLiteral("lavfi\\.r128\\.I=(-?[0-9.]+)"));
    QString last;
    for (QRegularExpressionMatchIterator it = integrated.globalMatch(log); it.hasNext();)
        last = it.next().captured(1);
    if (last.isEmpty())
        return std::nullopt;
    return last.toDouble();
}

#if defined(__SANITIZE_THREAD__)
constexpr bool threadSanitizer = true;
#elif defined(__has_feature)
constexpr bool threadSanitizer = __has_feature(thread_sanitizer);
#else
constexpr bool threadSanitizer = false;
#endif

TEST(CallMeasures, LoudnessAgreesWithFfmpegOnTheSameLeg)
{
    if (threadSanitizer)
        GTEST_SKIP() << "a ThreadSanitizer build cannot start another program";
    if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty())
        GTEST_SKIP() << "ffmpeg is not installed (scripts/install-deps bench)";
    QTemporaryDir dir;
    // Talk over noise, a quiet leg, and one whose quiet stretches fall
    // under the relative gate.
    struct Case {
        const char* what;
        std::vector<Span> talk;
        double snrDb;
    };
    const Case cases[] = {
        { "talk over noise", conversation.legs[0], 20.0 },
        { "talk in digital silence", conversation.legs[1], INFINITY },
        { "talk throughout", { { 0.0, 30.0 } }, 30.0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Script s;
        s.seconds = 40;
        s.legCount = 1;
        s.legs[0] = c.talk;
        rectest::RecordingDecoder decoder;
        decoder.run(calltest::writeCall(s, c.snrDb));
        const CallMeasures m = measureCall(*decoder.recording);
        const std::optional<double> reference = ffmpegLoudness(rectest::samplesOf(decoder.leg(0)), dir.path());
        ASSERT_TRUE(reference.has_value());
        ASSERT_TRUE(m.legs[0].loudnessLufs.has_value());
        EXPECT_NEAR(*m.legs[0].loudnessLufs, *reference, 0.1);
    }
}

} // namespace
