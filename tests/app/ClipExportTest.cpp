// Clips and redacted copies written by `sonatrix export`, checked frame by
// frame against the plain export of the same call.

#include "app/export/FrameEdit.h"
#include "tests/app/RunProgram.h"
#include "tools/EventStreamEncoder.h"
#include "tools/RecordingWriter.h"
#include "tools/SignalGenerator.h"
#include "tools/ULawStreamEncoder.h"
#include "tools/WavReader.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Channels = std::vector<std::vector<int16_t>>;

// A file that cannot be read gives one line naming it, so a comparison with the expected lines
// fails and shows the path. Empty lines are dropped: a newline at the end adds no entry, and an
// empty file gives an empty list.
QStringList fileLines(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return { QStringLiteral("<cannot read %1>").arg(path) };
    return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

QString lastLine(const std::string& text)
{
    const QStringList lines = QString::fromStdString(text).split(u'\n', Qt::SkipEmptyParts);
    return lines.isEmpty() ? QString() : lines.last();
}

// Frames [from, to) of every channel.
Channels framesOf(const Channels& channels, size_t from, size_t to)
{
    // The bounds are not checked: from <= to <= each channel's length must hold.
    Channels out;
    for (const auto& c : channels)
        out.emplace_back(c.begin() + std::ptrdiff_t(from), c.begin() + std::ptrdiff_t(to));
    return out;
}

// Two legs of 40 and 36 s: the WAV writer's blocks of 16 s fall inside
// the clips and redactions below, and the second leg is padded.
class ClipExportTest : public ::testing::Test {
protected:
    // Runs once, before the first test of the suite: writes one recording and exports it whole, as
    // the reference the tests compare against. Tests add files to the same directory but leave
    // call.ogg and the reference as they are.
    static void SetUpTestSuite()
    {
        dir = new QTemporaryDir;
        rec::RecordingWriter writer;
        writer.add(rec::ULawStreamEncoder().encode(rec::SignalGenerator::sweep(200, 3000, 40.0)));
        writer.add(rec::ULawStreamEncoder().encode(rec::SignalGenerator::noise(36.0, 8000)));
        // The times are picked for the spans below: Connected at 2.0 lies right on a clip's start
        // and Resumed at 7.5 right on its end, Hold at 3.5 is inside a redaction, and Transfer at
        // 16.25 is just after the block edge at 16 s.
        writer.add(rec::EventStreamEncoder::status({ { 0.5, u"Ringing" },
                                                     { 2.0, u"Connected" },
                                                     { 3.5, u"Hold" },
                                                     { 7.5, u"Resumed" },
                                                     { 16.25, u"Transfer" } }));
        writer.writeFile(path("call.ogg").toStdString());
        const ProgramRun r = runProgram({ "export", path("call.ogg"), "--wav", path("whole.wav") });
        ASSERT_EQ(r.exitCode, 0) << r.err;
        whole = new Channels(rec::WavReader::read(path("whole.wav").toStdString()));
        ASSERT_EQ(whole->size(), 2u);
        // 40 s at 8000 frames a second; the 36 s leg alone would be 288000.
        ASSERT_EQ(whole->at(0).size(), 320000u);
    }
    static void TearDownTestSuite()
    {
        // Deleting the QTemporaryDir also removes the directory with all the files the tests
        // wrote.
        delete whole;
        delete dir;
    }

    static QString path(const QString& name) { return dir->filePath(name); }

    static QTemporaryDir* dir;
    static Channels* whole;
};

QTemporaryDir* ClipExportTest::dir = nullptr;
Channels* ClipExportTest::whole = nullptr;

TEST_F(ClipExportTest, AClipIsItsFramesOfTheWholeExportAndItsEventsFromItsStart)
{
    // Frames are seconds times 8000, the start included and the end not: with 2 to 7.5, Connected
    // at 2 is listed at time 0 and Resumed at 7.5 is left out. Event times count from the clip's
    // start, so Transfer in the clip from 10.001 is at 16.25 - 10.001 = 6.249.
    const struct {
        QStringList span;
        size_t from, to; // frames of the whole export
        QStringList events;
        QString warning; // on standard error, or empty
    } cases[] = {
        { { "--from", "2", "--to", "7.5" }, 16000, 60000,
          { R"({"time": 0, "text": "Connected"})", R"({"time": 1.5, "text": "Hold"})" }, {} },
        { { "--from", "2", "--to", "6.5" }, 16000, 52000,
          { R"({"time": 0, "text": "Connected"})", R"({"time": 1.5, "text": "Hold"})" }, {} },
        // The jump box's forms; a comma for the point.
        { { "--from", "0:02", "--to", "0:00:07,5" }, 16000, 60000,
          { R"({"time": 0, "text": "Connected"})", R"({"time": 1.5, "text": "Hold"})" }, {} },
        // Across the writer's block at 16 s, to a millisecond's frame.
        { { "--from=10.001", "--to=20" }, 80008, 160000, { R"({"time": 6.249, "text": "Transfer"})" }, {} },
        { { "--to", "1" }, 0, 8000, { R"({"time": 0.5, "text": "Ringing"})" }, {} },
        { { "--from", "30" }, 240000, 320000, {}, {} },
        // Past the end: cut there, and said so.
        { { "--from", "0:35", "--to", "1:00" }, 280000, 320000, {},
          "warning: --to 1:00 is past the call's end at 40.000 s; the clip ends there" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.span.join(u' ').toStdString());
        // The same two names in each case, so each export overwrites the files of the one before.
        const QString wav = path("clip.wav");
        const QString events = path("clip.jsonl");
        const ProgramRun r = runProgram(QStringList { "export", path("call.ogg"), "--wav", wav, "--events", events }
                                        + c.span);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        // A warning still goes with exit code 0; without one, standard error must be wholly empty.
        if (c.warning.isEmpty())
            EXPECT_TRUE(r.err.empty()) << r.err;
        else
            EXPECT_NE(r.err.find(c.warning.toStdString()), std::string::npos) << r.err;
        const Channels clip = rec::WavReader::read(wav.toStdString());
        ASSERT_EQ(clip.size(), 2u);
        EXPECT_EQ(clip[0].size(), c.to - c.from);
        EXPECT_TRUE(clip == framesOf(*whole, c.from, c.to));
        // A 44-byte header, then two legs of two bytes each per frame: the first case's 44000
        // frames make 176044 bytes.
        EXPECT_EQ(QFileInfo(wav).size(), qint64(44 + 4 * (c.to - c.from)));
        EXPECT_EQ(fileLines(events), c.events);
        // The summary gives the span really written, in seconds: 35.000-40.000 for the case that
        // asked for 1:00.
        EXPECT_TRUE(lastLine(r.out).contains(QStringLiteral(", clip %1-%2 of 40.000 s")
                                                 .arg(c.from / 8000.0, 0, 'f', 3)
                                                 .arg(c.to / 8000.0, 0, 'f', 3)))
            << r.out;
    }
}

TEST_F(ClipExportTest, SpansThatCannotBeCutAreUsageErrorsAndWriteNothing)
{
    // An end past the call's end is only cut short with a warning, as above, but a start at or
    // past it leaves no frame to write and is refused.
    const QStringList refused[] = {
        { "--from", "7.5", "--to", "2" }, // backwards
        { "--from", "5", "--to", "5" }, // empty
        { "--to", "0" },
        { "--from", "1:75" }, // unreadable
        { "--from", "+2" }, // relative to a position there is none of
        { "--to", "" },
        { "--from", "40" }, // at or past the call's end
        { "--from", "1:00", "--to", "2:00" },
        { "--redact", "4-3" }, // backwards
        { "--redact", "3-3" },
        { "--redact", "3" },
        { "--redact", "3-4-5" },
        { "--redact", "-4" },
        { "--redact-tone" }, // a tone for no span
    };
    for (const QStringList& args : refused) {
        SCOPED_TRACE(args.join(u' ').toStdString());
        const QString wav = path("refused.wav");
        const ProgramRun r = runProgram(QStringList { "export", path("call.ogg"), "--wav", wav } + args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(r.oneErrorLine()) << r.err;
        EXPECT_NE(r.err.find("see 'sonatrix export --help'"), std::string::npos) << r.err;
        // Holds also for the starts at or past the call's end, which can be told only once the
        // call's length is known.
        EXPECT_FALSE(QFile::exists(wav));
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
}

TEST_F(ClipExportTest, RedactedSpansAreSilentInBothLegsAndTheRestIsUntouched)
{
    const QString wav = path("redacted.wav");
    const QString events = path("redacted.jsonl");
    // One across the writer's block at 16 s; two that overlap and merge.
    const ProgramRun r = runProgram({ "export", path("call.ogg"), "--wav", wav, "--events", events, "--redact", "3-4",
                                      "--redact=10.25-11", "--redact", "0:15.5-0:16.5", "--redact", "16.25-17" });
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const Channels redacted = rec::WavReader::read(wav.toStdString());
    ASSERT_EQ(redacted.size(), 2u);
    ASSERT_EQ(redacted[0].size(), whole->at(0).size());
    // The spans in frames, ends excluded: 3-4 s is 24000 to 32000 and 10.25-11 s is 82000 to
    // 88000. 15.5-16.5 and 16.25-17 overlap and become 15.5-17, which is 124000 to 136000.
    const auto inSpan = [](size_t f) {
        return (f >= 24000 && f < 32000) || (f >= 82000 && f < 88000) || (f >= 124000 && f < 136000);
    };
    // Mismatches are counted and checked once, as an expectation per sample could print hundreds
    // of thousands of failures.
    size_t wrong = 0;
    for (size_t c = 0; c < 2; ++c)
        for (size_t f = 0; f < redacted[c].size(); ++f)
            wrong += redacted[c][f] != (inSpan(f) ? 0 : whole->at(c)[f]);
    EXPECT_EQ(wrong, 0u);
    // The frames at the spans' edges were not silence to begin with.
    EXPECT_NE(whole->at(1)[24000], 0);
    EXPECT_NE(whole->at(1)[31999], 0);

    // Each merged span gets a line of its own, sorted in by its start. Events inside a span stay:
    // only the sound is redacted, so Hold at 3.5 and Transfer at 16.25 are still listed.
    EXPECT_EQ(fileLines(events), QStringList({
                                     R"({"time": 0.5, "text": "Ringing"})",
                                     R"({"time": 2, "text": "Connected"})",
                                     R"({"time": 3, "redacted": [3, 4]})",
                                     R"({"time": 3.5, "text": "Hold"})",
                                     R"({"time": 7.5, "text": "Resumed"})",
                                     R"({"time": 10.25, "redacted": [10.25, 11]})",
                                     R"({"time": 15.5, "redacted": [15.5, 17]})",
                                     R"({"time": 16.25, "text": "Transfer"})",
                                 }));
    // Four --redact options, but three spans after the merge.
    EXPECT_TRUE(lastLine(r.out).endsWith(", 3 spans redacted (3.000-4.000, 10.250-11.000, 15.500-17.000)")) << r.out;
    // The recording is as it was: a plain export gives the same again.
    const ProgramRun again = runProgram({ "export", path("call.ogg"), "--wav", path("again.wav") });
    ASSERT_EQ(again.exitCode, 0) << again.err;
    EXPECT_TRUE(rec::WavReader::read(path("again.wav").toStdString()) == *whole);
}

// The level is that of the peak: -20 dB is a tenth of 32768, about 3277, and a sine of that peak
// has an RMS of 3276.8 / sqrt(2), about 2317.
TEST_F(ClipExportTest, ATonedRedactionIsA1kHzToneAtMinus20dBFSInBothLegs)
{
    const QString wav = path("toned.wav");
    const ProgramRun r =
        runProgram({ "export", path("call.ogg"), "--wav", wav, "--redact", "3-4", "--redact-tone" });
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const Channels toned = rec::WavReader::read(wav.toStdString());
    ASSERT_EQ(toned.size(), 2u);
    for (size_t c = 0; c < 2; ++c) {
        double squares = 0;
        // The 8000 frames hold 1000 whole periods, so no part of a period skews the RMS.
        for (size_t f = 24000; f < 32000; ++f)
            squares += double(toned[c][f]) * toned[c][f];
        EXPECT_NEAR(std::sqrt(squares / 8000), 2317.0, 2.0) << "leg " << c;
        // Eight frames a period: 1 kHz, peaking at a tenth of full scale.
        EXPECT_EQ(toned[c][24002], 3277);
        // The span starts at phase zero: frame 2 of the period is the crest, frame 4 the zero
        // crossing and frame 6 the trough.
        EXPECT_EQ(toned[c][24006], -3277);
        EXPECT_EQ(toned[c][24004], 0);
        EXPECT_EQ(toned[c][23999], whole->at(c)[23999]);
        // The end is excluded, so 32000 is the first frame after the tone and must be the call's
        // own.
        EXPECT_EQ(toned[c][32000], whole->at(c)[32000]);
    }
}

// Redactions are in the call's times, applied before the clip is cut; a
// span reaching across the clip's edge is listed as far as the clip goes.
TEST_F(ClipExportTest, AClipOfARedactedCallIsItsFramesOfTheRedactedExport)
{
    // Against the clip of 2 to 7.5 s, the first span reaches in over the start and the second lies
    // wholly after the end.
    const ProgramRun full = runProgram({ "export", path("call.ogg"), "--wav", path("r.wav"), "--redact", "1.5-3",
                                         "--redact", "9-9.5" });
    ASSERT_EQ(full.exitCode, 0) << full.err;
    const ProgramRun clip = runProgram({ "export", path("call.ogg"), "--wav", path("rc.wav"), "--events",
                                         path("rc.jsonl"), "--from", "2", "--to", "7.5", "--redact", "1.5-3",
                                         "--redact", "9-9.5" });
    ASSERT_EQ(clip.exitCode, 0) << clip.err;
    EXPECT_TRUE(rec::WavReader::read(path("rc.wav").toStdString())
                == framesOf(rec::WavReader::read(path("r.wav").toStdString()), 16000, 60000));
    // Of 1.5-3 only 2-3 is in the clip, listed as [0, 1] from its start; 9-9.5 is not listed at
    // all. At equal times the redaction comes before the event.
    EXPECT_EQ(fileLines(path("rc.jsonl")), QStringList({
                                               R"({"time": 0, "redacted": [0, 1]})",
                                               R"({"time": 0, "text": "Connected"})",
                                               R"({"time": 1.5, "text": "Hold"})",
                                           }));
}

// One leg is written straight from the decoded chunks when nothing is cut;
// cut or redacted, it takes the edited path as two legs do.
TEST_F(ClipExportTest, OneLegIsCutAndRedactedAsTwoAre)
{
    // A 20 s call, so that the redaction of 15.9-16.1 s lies across the block edge at 16 s, frame
    // 128000.
    rec::RecordingWriter writer;
    writer.add(rec::ULawStreamEncoder().encode(rec::SignalGenerator::noise(20.0, 8000, 7)));
    writer.writeFile(path("mono.ogg").toStdString());
    ASSERT_EQ(runProgram({ "export", path("mono.ogg"), "--wav", path("mono.wav") }).exitCode, 0);
    const ProgramRun r = runProgram({ "export", path("mono.ogg"), "--wav", path("mono-cut.wav"), "--from", "1",
                                      "--to", "18.5", "--redact", "15.9-16.1" });
    ASSERT_EQ(r.exitCode, 0) << r.err;
    Channels expected = framesOf(rec::WavReader::read(path("mono.wav").toStdString()), 8000, 148000);
    ASSERT_EQ(expected.size(), 1u);
    // The spans are in the call's frames, 127200 to 128800, but the expected samples begin at the
    // clip's first frame, 8000, which is taken off.
    std::fill(expected[0].begin() + (127200 - 8000), expected[0].begin() + (128800 - 8000), int16_t(0));
    EXPECT_TRUE(rec::WavReader::read(path("mono-cut.wav").toStdString()) == expected);
}

// The writer hands the edit blocks wherever the decoding left off: any
// split of the frames gives what one block gives.
TEST(FrameEdit, BlocksSplitAnywhereAreEditedAsOne)
{
    for (const FrameEdit::Fill fill : { FrameEdit::Fill::Silence, FrameEdit::Fill::Tone }) {
        // The redactions are given out of order, two of them overlap, and one runs past both the
        // clip and the data.
        const FrameEdit edit({ 5, 90 }, { { 40, 50 }, { 10, 20 }, { 15, 30 }, { 85, 200 } }, fill);
        ASSERT_EQ(edit.redactions(), (std::vector<FrameSpan> { { 10, 30 }, { 40, 50 }, { 85, 200 } }));
        // For a call of 88 frames the clip ends at 88, not 90. Spans are cut to it and moved back
        // by its start of 5: 85-200 becomes 85-88, then 80-83.
        EXPECT_EQ(edit.writtenRedactions(88), (std::vector<FrameSpan> { { 5, 25 }, { 35, 45 }, { 80, 83 } }));
        EXPECT_EQ(edit.outputFrames(88), 83u);

        std::vector<int16_t> source(2 * 100);
        // Samples count from 1 to 200, none of them zero, so a silenced sample differs from an
        // untouched one.
        for (size_t i = 0; i < source.size(); ++i)
            source[i] = int16_t(i + 1);
        std::vector<int16_t> once = source;
        // apply() edits the block in place and returns which of its frames belong to the clip,
        // counted from the block's start.
        const FrameSpan all = edit.apply(once.data(), 2, 0, 100);
        ASSERT_EQ(all, (FrameSpan { 5, 90 }));
        // Two interleaved channels: frames 5 to 90 are samples 10 to 180.
        const std::vector<int16_t> expected(once.begin() + 10, once.begin() + 180);

        // 100 is no multiple of 7, 16 or 33, so those runs end in a shorter block, of 2, 4 and 1
        // frames.
        for (size_t step : { 1u, 7u, 16u, 33u }) {
            // A fresh copy for each step, since the edit changes it in place.
            std::vector<int16_t> block = source;
            std::vector<int16_t> written;
            for (size_t first = 0; first < 100; first += step) {
                const size_t n = std::min<size_t>(step, 100 - first);
                // The third argument is the block's place in the call; spans are found by it. A
                // block outside the clip, such as frame 0 alone, must give an empty part.
                const FrameSpan part = edit.apply(block.data() + 2 * first, 2, first, n);
                written.insert(written.end(), block.begin() + std::ptrdiff_t(2 * (first + part.begin)),
                               block.begin() + std::ptrdiff_t(2 * (first + part.end)));
            }
            // With the tone this also needs the wave to run on from block to block: one that began
            // anew in each would differ from the single pass.
            EXPECT_EQ(written, expected) << "blocks of " << step;
        }
    }
}

} // namespace
