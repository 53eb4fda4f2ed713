/*
 * Runs the built mkrec program as a child process and judges it by exit code, output text and the
 * file it writes. Usage errors must give exit code 2 and failures while reading or writing 1, each
 * with a single line on standard error. The last test feeds it a WAV file, an event file and
 * generated signals, then takes the recording apart with readBack to check stream order and
 * contents.
 */
#include "OggReadBack.h"

#include "tools/SignalGenerator.h"
#include "tools/ULawStreamEncoder.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace {

struct Result {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Starts the program, waits up to 60 seconds and collects both output channels. A process that did
// not exit normally is reported as -1, which matches none of the codes the tests expect.
Result mkrec(const QStringList& args)
{
    QProcess p;
    p.start(MKREC_PATH, args);
    EXPECT_TRUE(p.waitForFinished(60000));
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput().toStdString(),
            p.readAllStandardError().toStdString()};
}

// Binary mode keeps the bytes untouched. A file that cannot be opened comes back as an empty
// vector, not as an error.
std::vector<uint8_t> slurp(const QString& path)
{
    std::ifstream in(path.toStdString(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The first newline must also be the last character, so a second line or a missing newline fails.
// The prefix test runs first and rules out an empty string, for which size() - 1 would wrap around
// to npos and match a failed find.
bool oneLine(const std::string& s)
{
    return s.rfind("mkrec: ", 0) == 0 && s.find('\n') == s.size() - 1;
}

TEST(Mkrec, UsageErrorsExitTwoWithOneLine)
{
    const QTemporaryDir dir;
    const QString out = dir.filePath("x.ogg");
    const QStringList cases[] = {
        {},
        {"--leg", "ulaw:sine:440:1"},
        {"-o", out},
        {"-o"},
        {"-o", out, "--bogus"},
        {"-o", out, "--leg", "vorbis:sine:440:1"},
        {"-o", out, "--leg", "opus:sine:440:1", "--opus-frame", "30"},
        {"-o", out, "--leg", "ulaw"},
        {"-o", out, "--leg", "ulaw:sine:440"},
        {"-o", out, "--leg", "ulaw:sine:x:1"},
        {"-o", out, "--leg", "ulaw:noise:-1"},
        {"-o", out, "--leg", "ulaw:wav:"},
        {"-o", out, "--leg", "ulaw:square:1"},
        {"-o", out, "--leg", "ulaw:sine:440:1", "--right", "sine:440:1"},
        {"-o", out, "--leg", "flac:sine:440:1", "--flac-bits", "12"},
        {"-o", out, "--leg", "speex:sine:440:1", "--speex-fpp", "11"},
        {"-o", out, "--event", "soon=Ringing"},
        {"-o", out, "--interval", "0"},
    };
    for (const QStringList& args : cases) {
        const Result r = mkrec(args);
        EXPECT_EQ(r.exitCode, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(oneLine(r.err)) << r.err;
    }
    // All rows but the one naming no file or no path use this same path, so one check at the end
    // shows that none of them left an output file behind.
    EXPECT_FALSE(QFile::exists(out));
}

TEST(Mkrec, FailuresExitOneWithOneLine)
{
    const QTemporaryDir dir;
    const QString out = dir.filePath("x.ogg");
    // Serves two purposes: as a file that is no WAV, and as an event list whose first line is good
    // and whose second is not.
    std::ofstream(dir.filePath("bad.txt").toStdString()) << "1=ok\nnot an event\n";
    const QStringList cases[] = {
        {"-o", out, "--leg", "ulaw:wav:" + dir.filePath("missing.wav")},
        {"-o", out, "--leg", "ulaw:wav:" + dir.filePath("bad.txt")},
        {"-o", out, "--events", dir.filePath("missing.txt")},
        {"-o", out, "--events", dir.filePath("bad.txt")},
        {"-o", dir.filePath("no/such/dir/x.ogg"), "--cdr", "a"},
    };
    for (const QStringList& args : cases) {
        const Result r = mkrec(args);
        EXPECT_EQ(r.exitCode, 1) << args.join(' ').toStdString();
        EXPECT_TRUE(oneLine(r.err)) << r.err;
    }
    // Runs the broken event list once more, because the loop checks only the form of the message
    // and not that it names the faulty line.
    const Result r = mkrec({"-o", out, "--events", dir.filePath("bad.txt")});
    EXPECT_NE(r.err.find("line 2"), std::string::npos) << r.err;
}

TEST(Mkrec, HelpDescribesTheCommandLine)
{
    const Result r = mkrec({"--help"});
    EXPECT_EQ(r.exitCode, 0);
    // rfind with position 0 can match only at the start, which makes this a prefix test on
    // standard output.
    EXPECT_EQ(r.out.rfind("Usage: mkrec -o FILE", 0), 0u);
    for (const char* word : {"--leg", "wav:PATH", "flac-stereo", "--event", "--events", "--cdr", "--interval"})
        EXPECT_NE(r.out.find(word), std::string::npos) << word;
}

TEST(Mkrec, WritesStreamsInCommandLineOrder)
{
    const QTemporaryDir dir;
    const QString out = dir.filePath("call.ogg");
    const std::vector<int16_t> pcm = rec::SignalGenerator::sweep(100, 3000, 0.5);
    {
        // A minimal mono WAV of the sweep.
        std::ofstream w(dir.filePath("in.wav").toStdString(), std::ios::binary);
        // Writes the low n bytes of v, least significant first, as WAV requires: 8000 in four
        // bytes becomes 40 1F 00 00. The enclosing block destroys the stream, so the file is
        // complete on disk before mkrec reads it.
        auto put = [&](uint32_t v, int n) {
            for (int i = 0; i < n; ++i)
                w.put(static_cast<char>(v >> (8 * i)));
        };
        w << "RIFF";
        // The RIFF size counts all that follows this field: 36 bytes of headers plus two per
        // sample, so 8036 for the 4000 samples here.
        put(36 + 2 * pcm.size(), 4);
        w << "WAVEfmt ";
        // A 16-byte format chunk: PCM, one channel, 8000 Hz, 16000 bytes per second, 2 bytes per
        // frame, 16 bits per sample.
        put(16, 4), put(1, 2), put(1, 2), put(8000, 4), put(16000, 4), put(2, 2), put(16, 2);
        w << "data";
        put(2 * pcm.size(), 4);
        for (int16_t s : pcm)
            put(static_cast<uint16_t>(s), 2);
    }
    std::ofstream(dir.filePath("events.txt").toStdString()) << "# events\n0.25=Ringing\n";
    // The single event and the event file end up in one status stream, which takes its place from
    // the first of the two options. That is why five streams are expected, with serials counting
    // up from 7.
    const Result r = mkrec({"-o", out, "--event", "2=Hangup", "--leg", "ulaw:wav:" + dir.filePath("in.wav"),
                         "--events", dir.filePath("events.txt"), "--leg", "flac-stereo:noise:1", "--cdr",
                         "caller=100", "--leg", "speex:sine:300:1", "--speex-fpp", "2", "--serial", "7"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");

    const ReadBack rb = readBack(slurp(out));
    EXPECT_EQ(rb.syncSkips, 0);
    EXPECT_EQ(rb.bosOrder, (std::vector<uint32_t>{7, 8, 9, 10, 11}));
    std::vector<std::string> kinds;
    for (uint32_t serial : rb.bosOrder)
        kinds.push_back(streamIdentifier(rb.streams.at(serial).packets.at(0)));
    EXPECT_EQ(kinds, (std::vector<std::string>{"x-zev-status", "ulaw", "flac", "x-zev-cdr", "speex"}));

    // The identifier and two events. Hangup came first on the command line but has the later time,
    // so it must be last.
    const auto& status = rb.streams.at(7).packets;
    ASSERT_EQ(status.size(), 3u);
    EXPECT_EQ(utf16le(status[1]), u"Ringing");
    EXPECT_EQ(utf16le(status[2]), u"Hangup");

    // Joins the audio packets behind the identifier, so the comparison does not depend on where
    // packets were cut. With one byte per sample, index i is then the same sample in both vectors.
    std::vector<uint8_t> ulaw;
    for (size_t i = 1; i < rb.streams.at(8).packets.size(); ++i)
        ulaw.insert(ulaw.end(), rb.streams.at(8).packets[i].begin(), rb.streams.at(8).packets[i].end());
    ASSERT_EQ(ulaw.size(), pcm.size());
    for (size_t i = 0; i < pcm.size(); ++i)
        ASSERT_EQ(ulaw[i], rec::ULawStreamEncoder::encodeSample(pcm[i])) << i;

    const auto& cdr = rb.streams.at(10).packets;
    ASSERT_EQ(cdr.size(), 2u);
    EXPECT_EQ(std::string(cdr[1].begin(), cdr[1].end()), "caller=100");
    // Two Speex frames per packet: one second is 25 packets after 2 headers.
    EXPECT_EQ(rb.streams.at(11).packets.size(), 27u);
}

} // namespace
