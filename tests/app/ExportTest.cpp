// `sonatrix export` run as a program on recordings written by the
// recording writer, checked against what they were made from.

#include "app/export/RecordingExport.h"
#include "tests/app/QtPrinters.h"
#include "tests/app/RunProgram.h"
#include "tests/reader/TestPki.h"
#include "tests/reader/TestServer.h"
#include "tools/EventStreamEncoder.h"
#include "tools/FlacStreamEncoder.h"
#include "tools/RecordingWriter.h"
#include "tools/SignalGenerator.h"
#include "tools/ULawStreamEncoder.h"
#include "tools/WavReader.h"

#include <QColor>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Pcm = std::vector<int16_t>;

Pcm muLawDecoded(const rec::EncodedStream& s)
{
    Pcm out;
    for (size_t i = s.headerPackets; i < s.packets.size(); ++i)
        for (uint8_t b : s.packets[i].data)
            out.push_back(rec::ULawStreamEncoder::decodeSample(b));
    return out;
}

QStringList lines(const std::string& text)
{
    return QString::fromStdString(text).split(u'\n', Qt::SkipEmptyParts);
}

QStringList fileLines(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return { QStringLiteral("<cannot read %1>").arg(path) };
    return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

QByteArray bytesOf(const std::vector<uint8_t>& v)
{
    return QByteArray(reinterpret_cast<const char*>(v.data()), qsizetype(v.size()));
}

// The events every recording with events here carries, and the lines they
// must give: one merged pair, text that JSON has to escape, a time that is
// not a round number of milliseconds.
const std::vector<rec::StatusEvent> events = {
    { 0.5, u"Ringing" },
    { 1.25, u"Verbunden mit M\u00fcller" },
    { 1.25, u"Aufnahme \u263a" },
    { 2.000125, u"say \"hi\" \\ bye\ttab" },
};
const QStringList eventLines = {
    QStringLiteral(R"({"time": 0.5, "text": "Ringing"})"),
    QString::fromUtf8(R"({"time": 1.25, "text": "Verbunden mit M)" "\xC3\xBC" R"(ller\nAufnahme )" "\xE2\x98\xBA" R"("})"),
    QStringLiteral(R"({"time": 2.000125, "text": "say \"hi\" \\ bye\ttab"})"),
};

class ExportTest : public ::testing::Test {
protected:
    QString path(const QString& name) const { return dir.filePath(name); }

    QString write(const rec::RecordingWriter& writer, const QString& name)
    {
        writer.writeFile(path(name).toStdString());
        return path(name);
    }

    QTemporaryDir dir;
};

TEST_F(ExportTest, WavAndEventsHoldWhatTheRecordingWasMadeFrom)
{
    const Pcm tone = rec::SignalGenerator::sine(440, 2.5, 12000);
    rec::RecordingWriter flacLeg;
    flacLeg.add(rec::FlacStreamEncoder().encode({ tone }));

    // Under a second: written after the transfer, not while it runs.
    rec::RecordingWriter shortLeg;
    const size_t brief = shortLeg.add(rec::ULawStreamEncoder().encode(rec::SignalGenerator::sine(700, 0.6)));

    rec::RecordingWriter twoLegs;
    const size_t left = twoLegs.add(rec::ULawStreamEncoder().encode(rec::SignalGenerator::sweep(200, 3000, 3.3)));
    // The second leg ends 1.3 s before the first: padded with silence.
    const size_t right = twoLegs.add(rec::ULawStreamEncoder().encode(rec::SignalGenerator::noise(2.0, 8000)));
    twoLegs.add(rec::EventStreamEncoder::status(events));
    twoLegs.add(rec::EventStreamEncoder::cdr({ "caller=100" }));
    Pcm padded = muLawDecoded(twoLegs.stream(right));
    padded.resize(muLawDecoded(twoLegs.stream(left)).size(), 0);

    // Longer than the writer's blocks, written while it decodes; here the
    // first leg is the shorter one.
    rec::RecordingWriter longLegs;
    const size_t first = longLegs.add(rec::ULawStreamEncoder().encode(rec::SignalGenerator::sweep(200, 3000, 21.3)));
    const size_t second = longLegs.add(rec::ULawStreamEncoder().encode(rec::SignalGenerator::noise(40.1, 8000)));
    Pcm firstPadded = muLawDecoded(longLegs.stream(first));
    firstPadded.resize(muLawDecoded(longLegs.stream(second)).size(), 0);

    const struct {
        QString name;
        const rec::RecordingWriter& writer;
        std::vector<Pcm> channels;
        QStringList events;
        QString summary;
    } cases[] = {
        { "flac.ogg", flacLeg, { tone }, {}, "1 leg, 2.500 s, 0 events" },
        // A name that would read as a URL's fragment, query and escape.
        { "short #1?50%.ogg", shortLeg, { muLawDecoded(shortLeg.stream(brief)) }, {}, "1 leg, 0.600 s, 0 events" },
        // Fault: a "%" and a digit in the name was taken for a placeholder
        // of the summary ("legs 24.549, 5 s, events %6").
        { "call %2 %6.ogg", flacLeg, { tone }, {}, "1 leg, 2.500 s, 0 events" },
        { "two-legs.ogg", twoLegs, { muLawDecoded(twoLegs.stream(left)), padded }, eventLines,
          "2 legs, 3.300 s, 3 events" },
        { "long-legs.ogg", longLegs, { firstPadded, muLawDecoded(longLegs.stream(second)) }, {},
          "2 legs, 40.100 s, 0 events" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QString recording = write(c.writer, c.name);
        const QString wav = path(c.name + ".wav");
        const QString jsonl = path(c.name + ".jsonl");
        const ProgramRun r = runProgram({ "export", recording, "--wav", wav, "--events", jsonl });
        ASSERT_EQ(r.exitCode, 0) << r.err;
        // Not a terminal: no progress bar, and the player's diagnostics
        // stay out of the way.
        EXPECT_TRUE(r.err.empty()) << r.err;
        ASSERT_FALSE(lines(r.out).isEmpty());
        EXPECT_EQ(lines(r.out).last(), recording + ": " + c.summary);

        const auto channels = rec::WavReader::read(wav.toStdString());
        ASSERT_EQ(channels.size(), c.channels.size());
        for (size_t i = 0; i < channels.size(); ++i)
            EXPECT_TRUE(channels[i] == c.channels[i]) << "channel " << i;
        // The header's sizes tell the truth: nothing more, nothing less.
        EXPECT_EQ(QFileInfo(wav).size(), qint64(44 + 2 * c.channels.size() * c.channels[0].size()));

        EXPECT_EQ(fileLines(jsonl), c.events);
    }
}

TEST_F(ExportTest, WavIntoAPipeIsTheSameAsIntoAFile)
{
    rec::RecordingWriter writer;
    writer.add(rec::ULawStreamEncoder().encode(rec::SignalGenerator::sweep(200, 3000, 3.0)));
    writer.add(rec::ULawStreamEncoder().encode(rec::SignalGenerator::noise(2.5, 8000)));
    const QString recording = write(writer, "call.ogg");
    const QString fifo = path("pipe");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

    QByteArray piped;
    std::thread reader([&] {
        QFile f(fifo);
        if (f.open(QIODevice::ReadOnly))
            piped = f.readAll();
    });
    const ProgramRun toPipe = runProgram({ "export", recording, "--wav", fifo });
    // Had the program never opened the pipe, this lets the reader go.
    if (const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK); fd >= 0)
        ::close(fd);
    reader.join();
    ASSERT_EQ(toPipe.exitCode, 0) << toPipe.err;
    const ProgramRun toFile = runProgram({ "export", recording, "--wav", path("call.wav") });
    ASSERT_EQ(toFile.exitCode, 0) << toFile.err;
    QFile file(path("call.wav"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(piped.size(), 44 + 3 * 8000 * 4);
    EXPECT_TRUE(piped == file.readAll());
}

TEST_F(ExportTest, OverHttpTheTransferIsAwaitedAndFailuresEndInTheReadersText)
{
    rec::RecordingWriter writer;
    const size_t leg = writer.add(rec::ULawStreamEncoder().encode(rec::SignalGenerator::sweep(300, 2000, 4.0)));
    writer.add(rec::EventStreamEncoder::status(events));
    const QByteArray file = bytesOf(writer.bytes());
    // Dripped in small pieces, so the recording arrives over many turns of
    // the program's event loop.
    TestServer server([&](QTcpSocket* socket, const QByteArray& request) {
        if (request.startsWith("GET /call.ogg "))
            TestServer::drip(socket, TestServer::response(200, "OK", file), 4096);
        else
            socket->write(TestServer::response(404, "Not Found", "<html>gone</html>"));
    });

    const QString wav = path("http.wav");
    const ProgramRun ok = runProgram({ "export", server.url("/call.ogg"), "--wav", wav, "--events", path("http.jsonl") });
    ASSERT_EQ(ok.exitCode, 0) << ok.err;
    const auto channels = rec::WavReader::read(wav.toStdString());
    ASSERT_EQ(channels.size(), 1u);
    EXPECT_TRUE(channels[0] == muLawDecoded(writer.stream(leg)));
    EXPECT_EQ(fileLines(path("http.jsonl")), eventLines);

    const QString missing = server.url("/missing.ogg");
    const ProgramRun notFound = runProgram({ "export", missing, "--wav", path("404.wav") });
    EXPECT_EQ(notFound.exitCode, 1);
    EXPECT_EQ(notFound.err, ("sonatrix: " + missing + ": HTTP 404 Not Found\n").toStdString());
    EXPECT_TRUE(notFound.out.empty()) << notFound.out;
    EXPECT_FALSE(QFile::exists(path("404.wav")));
}

// Why a transfer was refused is the error line: a certificate's reason, an
// unsupported scheme.
TEST_F(ExportTest, RefusedTransfersNameTheirReason)
{
    const TestPki& pki = TestPki::get();
    ASSERT_TRUE(pki.ok);
    const QSslConfiguration tls = TestPki::serverConfig(pki.expired);
    TestServer server([](QTcpSocket* socket, const QByteArray&) { socket->write(TestServer::response(200, "OK", "x")); },
                      &tls);
    const struct {
        QString url;
        const char* error;
    } cases[] = {
        { server.url("/call.ogg", "https"), "certificate expired" },
        { QStringLiteral("htp://127.0.0.1:%1/call.ogg").arg(server.port()), "unsupported URL scheme" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        const ProgramRun r = runProgram({ "export", c.url, "--wav", path("refused.wav") });
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, ("sonatrix: " + c.url + ": " + c.error + "\n").toStdString());
        EXPECT_FALSE(QFile::exists(path("refused.wav")));
    }
}

TEST_F(ExportTest, CacheDirKeepsTheDownloadForTheNextRun)
{
    rec::RecordingWriter writer;
    writer.add(rec::ULawStreamEncoder().encode(rec::SignalGenerator::sine(500, 1.5)));
    const QByteArray file = bytesOf(writer.bytes());
    bool serve = true;
    TestServer server([&](QTcpSocket* socket, const QByteArray&) {
        socket->write(serve ? TestServer::response(200, "OK", file) : TestServer::response(404, "Not Found", ""));
    });
    const QString cache = path("cache");
    ASSERT_TRUE(QDir().mkdir(cache));

    const ProgramRun first = runProgram({ "export", server.url("/rec.ogg"), "--cache-dir", cache, "--wav", path("1.wav") });
    ASSERT_EQ(first.exitCode, 0) << first.err;
    serve = false;
    const ProgramRun second = runProgram({ "export", server.url("/rec.ogg"), "--cache-dir", cache, "--wav", path("2.wav") });
    ASSERT_EQ(second.exitCode, 0) << second.err;
    EXPECT_EQ(server.connections, 1);
    QFile a(path("1.wav")), b(path("2.wav"));
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    EXPECT_TRUE(a.readAll() == b.readAll());
}

// Fault: a --cache-dir that was a symbolic link turned caching off for good
// without a word. A link to a directory of the user's is followed once; a
// link to anything else, and a file that is no directory, are usage errors.
TEST_F(ExportTest, ACacheDirThatIsALinkIsFollowedToADirectoryOfTheUsersOwn)
{
    rec::RecordingWriter writer;
    writer.add(rec::ULawStreamEncoder().encode(rec::SignalGenerator::sine(500, 1.0)));
    const QByteArray file = bytesOf(writer.bytes());
    bool serve = true;
    TestServer server([&](QTcpSocket* socket, const QByteArray&) {
        socket->write(serve ? TestServer::response(200, "OK", file) : TestServer::response(404, "Not Found", ""));
    });
    const QString cache = path("real-cache");
    ASSERT_TRUE(QDir().mkdir(cache));
    ASSERT_TRUE(QFile::link(cache, path("cache")));
    for (int run = 0; run < 2; ++run) {
        const ProgramRun r = runProgram({ "export", server.url("/rec.ogg"), "--cache-dir", path("cache"), "--wav",
                                          path(QStringLiteral("%1.wav").arg(run)) });
        ASSERT_EQ(r.exitCode, 0) << r.err;
        serve = false;
    }
    EXPECT_EQ(server.connections, 1) << "the second run reads the copy";
    EXPECT_EQ(filesUnder(cache).size(), 1);

    ASSERT_TRUE(QFile::link(path("0.wav"), path("file-link")));
    ASSERT_TRUE(QFile::link(path("none"), path("dangling-link")));
    const std::pair<const char*, const char*> refused[] = {
        { "file-link", "is a symbolic link, and not to a directory of yours" },
        { "dangling-link", "is a symbolic link, and not to a directory of yours" },
        { "0.wav", "is not a directory" },
    };
    for (const auto& [name, why] : refused) {
        SCOPED_TRACE(name);
        const ProgramRun r = runProgram({ "export", server.url("/rec.ogg"), "--cache-dir", path(name), "--wav", path("x.wav") });
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.err, ("sonatrix export: --cache-dir '" + path(name) + "' " + why
                          + " (see 'sonatrix export --help')\n")
                             .toStdString());
        EXPECT_FALSE(QFile::exists(path("x.wav")));
    }
}

// Fault: "export call.ogg --wav call.ogg" overwrote its own input and
// exited 0, and "--wav X --events X" kept only one of the two. Outputs that
// are the recording or one another, also through links or another
// spelling of the path, are a usage error, and nothing is written.
TEST_F(ExportTest, AnOutputThatIsTheRecordingOrAnotherOutputIsRefused)
{
    rec::RecordingWriter writer;
    writer.add(rec::ULawStreamEncoder().encode(rec::SignalGenerator::sine(500, 1.0)));
    const QString recording = write(writer, "call.ogg");
    const QByteArray original = bytesOf(writer.bytes());
    ASSERT_TRUE(QFile::link(recording, path("link.ogg")));
    ASSERT_TRUE(QFile::link(path("out.wav"), path("out-link")));
    ASSERT_TRUE(QDir().mkdir(path("sub")));
    const QString other = path("sub/../out.wav");
    const struct {
        QStringList args;
        std::string error;
    } cases[] = {
        { { recording, "--wav", recording }, "--wav '" + recording.toStdString() + "' is the recording itself" },
        { { recording, "--events", path("link.ogg") },
          "--events '" + path("link.ogg").toStdString() + "' is the recording itself" },
        { { path("link.ogg"), "--png", recording }, "--png '" + recording.toStdString() + "' is the recording itself" },
        { { recording, "--wav", path("out.wav"), "--events", path("out.wav") },
          "--events '" + path("out.wav").toStdString() + "' is the same file as --wav '" + path("out.wav").toStdString() + "'" },
        { { recording, "--wav", path("out-link"), "--png", other },
          "--png '" + other.toStdString() + "' is the same file as --wav '" + path("out-link").toStdString() + "'" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const ProgramRun r = runProgram(QStringList { "export" } + c.args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.err, "sonatrix export: " + c.error + " (see 'sonatrix export --help')\n");
        EXPECT_TRUE(r.out.empty()) << r.out;
        QFile input(recording);
        ASSERT_TRUE(input.open(QIODevice::ReadOnly));
        EXPECT_TRUE(input.readAll() == original);
        EXPECT_FALSE(QFile::exists(path("out.wav")));
    }
}

// Fault: the server's reason phrase reached the terminal raw, escape
// sequences and BEL with it. Texts of servers, recordings and the user's
// own arguments are printed with their control characters escaped.
TEST_F(ExportTest, ControlCharactersInErrorLinesAreEscaped)
{
    TestServer server([](QTcpSocket* socket, const QByteArray&) {
        socket->write(TestServer::response(404, "Not\x1b]0;owned\x07 Found\x1b[2J\x9b", "gone"));
    });
    const QString url = server.url("/call.ogg");
    const QString missing = path("call\x1b[31m.ogg");
    const struct {
        QString recording;
        std::string err;
    } cases[] = {
        { url, "sonatrix: " + url.toStdString() + ": HTTP 404 Not\\x1B]0;owned\\x07 Found\\x1B[2J\\x9B\n" },
        { missing, "sonatrix: " + path("call\\x1B[31m.ogg").toStdString() + ": Cannot open "
                       + path("call\\x1B[31m.ogg").toStdString() + ": No such file or directory\n" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.err);
        const ProgramRun r = runProgram({ "export", c.recording, "--wav", path("out.wav") });
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, c.err);
    }
}

// Ctrl-C and SIGTERM used to be ignored: the export went on until the
// transfer's idle timeout. Now either cancels the transfer and ends the
// program with the shell's status, and nothing half-written stays: not the
// WAV being streamed, not the cache's copy.
TEST_F(ExportTest, TerminationSignalsCancelAndLeaveNoPartialOutput)
{
    rec::RecordingWriter writer;
    writer.add(rec::ULawStreamEncoder().encode(rec::SignalGenerator::sine(500, 20.0)));
    const QByteArray whole = TestServer::response(200, "OK", bytesOf(writer.bytes()));
    // Half the recording in pieces, then nothing more: the transfer never
    // ends.
    TestServer server([&](QTcpSocket* socket, const QByteArray&) {
        TestServer::drip(socket, whole.left(whole.size() / 2), 4096, false);
    });

    const struct {
        int signal;
        int exitCode;
    } cases[] = { { SIGTERM, 143 }, { SIGINT, 130 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(::strsignal(c.signal));
        QTemporaryDir out;
        const QString cache = out.filePath("cache");
        ASSERT_TRUE(QDir().mkdir(cache));
        // A QDir keeps the list it read once.
        const auto partial = [&](const std::string&) {
            return QDir(out.path()).entryList(QDir::Files | QDir::Hidden).size() == 1 && filesUnder(cache).size() == 1;
        };
        const ProgramRun r = signalProgram({ "export", server.url("/call.ogg"), "--cache-dir", cache, "--wav",
                                             out.filePath("call.wav"), "--events", out.filePath("call.jsonl") },
                                           c.signal, partial, {}, 20000);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, "");
        const QDir::Filters all = QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot;
        EXPECT_EQ(QDir(out.path()).entryList(all), QStringList { "cache" });
        EXPECT_EQ(filesUnder(cache), QStringList {});
    }
}

// An export killed in the middle of its download leaves no copy under the
// final name (only a temporary file, which no URL names), so the next run
// fetches the recording again instead of taking the partial one for it.
TEST_F(ExportTest, AnExportKilledMidTransferLeavesNoCopyUnderTheFinalName)
{
    rec::RecordingWriter writer;
    writer.add(rec::ULawStreamEncoder().encode(rec::SignalGenerator::sine(500, 6)));
    const QByteArray file = bytesOf(writer.bytes());
    bool whole = false;
    qint64 sent = 0;
    TestServer server([&](QTcpSocket* socket, const QByteArray&) {
        const QByteArray answer = TestServer::response(200, "OK", file);
        if (whole) {
            socket->write(answer);
            socket->disconnectFromHost();
            return;
        }
        // A third of it, then nothing until the client is gone.
        socket->write(answer.left(answer.size() / 3));
        sent = answer.size() / 3;
    });
    const QString cache = path("cache");
    ASSERT_TRUE(QDir().mkdir(cache));
    const QString copy = cache + QStringLiteral("/http/127.0.0.1_%1/rec.ogg").arg(server.port());
    const auto temporaries = [&] {
        return QDir(QFileInfo(copy).path()).entryList({ QStringLiteral("tmp-*") }, QDir::Files);
    };

    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("dummy"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(SONATRIX_PROGRAM),
            { "export", server.url("/rec.ogg"), "--cache-dir", cache, "--wav", path("killed.wav") });
    ASSERT_TRUE(p.waitForStarted());
    QElapsedTimer waited;
    waited.start();
    while ((sent == 0 || temporaries().isEmpty()) && !waited.hasExpired(20000))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_FALSE(temporaries().isEmpty()) << "the copy is being written";
    QTest::qWait(200); // what was sent has reached the temporary file
    p.kill(); // SIGKILL: nothing of the program runs after it
    ASSERT_TRUE(p.waitForFinished());
    EXPECT_FALSE(QFileInfo::exists(copy));
    EXPECT_EQ(temporaries().size(), 1);

    whole = true;
    const ProgramRun again = runProgram({ "export", server.url("/rec.ogg"), "--cache-dir", cache, "--wav", path("again.wav") });
    ASSERT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(server.connections, 2);
    QFile kept(copy);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_TRUE(kept.readAll() == file);
}

TEST_F(ExportTest, RecordingsThatGiveNoCallFailWithOneLine)
{
    rec::RecordingWriter eventsOnly;
    eventsOnly.add(rec::EventStreamEncoder::status(events));
    const QString noVoice = write(eventsOnly, "events-only.ogg");
    const QString notOgg = path("notes.ogg");
    QFile text(notOgg);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write(QByteArray(20000, 'x'));
    text.close();
    const QString missing = path("missing.ogg");

    const struct {
        QString recording;
        std::string error;
    } cases[] = {
        { missing, "Cannot open " + missing.toStdString() + ": No such file or directory" },
        { dir.path(), "Cannot open " + dir.path().toStdString() + ": not a regular file" },
        { noVoice, "no voice stream" },
        { notOgg, "no voice stream" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.recording.toStdString());
        const QString wav = path("out.wav");
        const ProgramRun r = runProgram({ "export", c.recording, "--wav", wav, "--events", path("out.jsonl") });
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, "sonatrix: " + c.recording.toStdString() + ": " + c.error + "\n");
        EXPECT_FALSE(QFile::exists(wav));
    }
}

TEST_F(ExportTest, LostDataIsOneWarningLineAndTheCallKeepsItsLength)
{
    rec::RecordingWriter writer;
    writer.add(rec::ULawStreamEncoder().encode(rec::SignalGenerator::sine(440, 4)));
    std::vector<rec::RecordingWriter::PageSpan> pages;
    const std::vector<uint8_t> whole = writer.bytes(&pages);
    // The third page (the second of audio) goes missing.
    std::vector<uint8_t> damaged(whole.begin(), whole.begin() + qsizetype(pages.at(2).offset));
    damaged.insert(damaged.end(), whole.begin() + qsizetype(pages[2].offset + pages[2].size), whole.end());
    const QString recording = path("damaged.ogg");
    QFile file(recording);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytesOf(damaged));
    file.close();

    const QString wav = path("damaged.wav");
    const ProgramRun r = runProgram({ "export", recording, "--wav", wav });
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "sonatrix: " + recording.toStdString() + ": warning: call: part of it is damaged or missing\n");
    EXPECT_EQ(rec::WavReader::read(wav.toStdString()).at(0).size(), 4u * 8000);
}

// Where the first leg is drawn, in columns: `line` from its first to its
// last pixel (the zero line runs the width of the canvas), `loud` where it
// fills much of the height.
struct LegColumns {
    int lineFirst = -1, lineLast = -1, loudFirst = -1, loudLast = -1;
};

LegColumns legColumns(const QImage& image)
{
    LegColumns c;
    for (int x = 0; x < image.width(); ++x) {
        int tinted = 0;
        for (int y = 0; y < image.height(); ++y) {
            const QColor p = image.pixelColor(x, y);
            // The first leg is blue.
            tinted += p.blue() > 120 && p.blue() > p.red() + 60 && p.blue() > p.green() + 30;
        }
        if (tinted > 0) {
            c.lineFirst = c.lineFirst < 0 ? x : c.lineFirst;
            c.lineLast = x;
        }
        if (tinted > image.height() / 5) {
            c.loudFirst = c.loudFirst < 0 ? x : c.loudFirst;
            c.loudLast = x;
        }
    }
    return c;
}

TEST_F(ExportTest, PictureShowsTheWholeCallAtTheAskedSize)
{
    // Loud for 4 s, then 36 s of silence: the loud part is the first
    // tenth of the picture, wherever the player's window would stand. Long
    // enough that, with a WAV streamed out beside it, the audio written is
    // let go before the picture is drawn: it is drawn from the summaries.
    Pcm pcm = rec::SignalGenerator::sine(300, 4.0, 30000);
    const Pcm quiet = rec::SignalGenerator::silence(36.0);
    pcm.insert(pcm.end(), quiet.begin(), quiet.end());
    rec::RecordingWriter writer;
    writer.add(rec::ULawStreamEncoder().encode(pcm));
    const QString recording = write(writer, "tone.ogg");

    for (const QSize size : { QSize(1200, 240), QSize(600, 150) }) {
        SCOPED_TRACE(size.width());
        const QString png = path(QStringLiteral("%1.png").arg(size.width()));
        QStringList args { "export", recording, "--png", png };
        if (size != QSize(1200, 240))
            args << "--size" << QStringLiteral("%1x%2").arg(size.width()).arg(size.height()) << "--wav" << png + ".wav";
        const ProgramRun r = runProgram(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const QImage image(png);
        ASSERT_EQ(image.size(), size);
        const LegColumns c = legColumns(image);
        ASSERT_GE(c.loudFirst, 0) << "no waveform drawn";
        const double canvas = c.lineLast - c.lineFirst;
        EXPECT_GT(canvas, size.width() * 0.8);
        EXPECT_LT((c.loudFirst - c.lineFirst) / canvas, 0.02);
        EXPECT_GT((c.loudLast - c.lineFirst) / canvas, 0.08);
        EXPECT_LT((c.loudLast - c.lineFirst) / canvas, 0.12);
    }
}

// A clip's picture spans the clip alone; a redacted span shows nothing of
// the waveform it covered.
TEST_F(ExportTest, PictureOfAClipShowsItsSpanWithTheRedactionsCovered)
{
    Pcm pcm = rec::SignalGenerator::sine(300, 4.0, 30000);
    const Pcm quiet = rec::SignalGenerator::silence(36.0);
    pcm.insert(pcm.end(), quiet.begin(), quiet.end());
    rec::RecordingWriter writer;
    writer.add(rec::ULawStreamEncoder().encode(pcm));
    const QString recording = write(writer, "tone.ogg");

    const struct {
        QStringList redact;
        double loudEnds; // in the canvas's width
    } cases[] = { { {}, 0.5 }, { { "--redact", "3-4.5" }, 0.25 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.redact.join(u' ').toStdString());
        const QString png = path("clip.png");
        const ProgramRun r = runProgram(QStringList { "export", recording, "--png", png, "--wav", path("clip.wav"),
                                                      "--from", "2", "--to", "6" }
                                        + c.redact);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const LegColumns columns = legColumns(QImage(png));
        ASSERT_GE(columns.loudFirst, 0) << "no waveform drawn";
        const double canvas = columns.lineLast - columns.lineFirst;
        EXPECT_GT(canvas, 1200 * 0.8);
        EXPECT_LT((columns.loudFirst - columns.lineFirst) / canvas, 0.02);
        EXPECT_NEAR((columns.loudLast - columns.lineFirst) / canvas, c.loudEnds, 0.02);
    }
}

// The rows of the picture holding dark text pixels below `from`, and the
// widest run of the first leg's blue down the column `x`.
struct Measured {
    int textRows = 0;
    int lineWidth = 0;
    int eventColumns = 0;
};

Measured measure(const QImage& image, int x, int from)
{
    Measured m;
    for (int y = from; y < image.height(); ++y) {
        bool dark = false;
        for (int i = 0; i < image.width() && !dark; ++i)
            dark = image.pixelColor(i, y).lightness() < 60;
        m.textRows += dark;
    }
    int run = 0;
    for (int y = 0; y < image.height(); ++y) {
        const QColor p = image.pixelColor(x, y);
        run = p.blue() > 120 && p.blue() > p.red() + 60 ? run + 1 : 0;
        m.lineWidth = std::max(m.lineWidth, run);
    }
    // The reddish purple marker line, counted across one row high up.
    for (int i = 0; i < image.width(); ++i) {
        const QColor p = image.pixelColor(i, image.height() / 10);
        m.eventColumns += p.red() > 180 && p.blue() > 140 && p.green() < p.red() - 30;
    }
    return m;
}

TEST_F(ExportTest, ABiggerPictureScalesItsTextLinesAndMarkersWithItsSize)
{
    rec::RecordingWriter writer;
    writer.add(rec::ULawStreamEncoder().encode(rec::SignalGenerator::silence(20.0)));
    writer.add(rec::EventStreamEncoder::status({{10.0, u"Connected"}}));
    const QString recording = write(writer, "quiet.ogg");

    std::vector<Measured> seen;
    for (const QSize size : { QSize(1200, 240), QSize(4800, 960) }) {
        SCOPED_TRACE(size.width());
        const QString png = path(QStringLiteral("%1.png").arg(size.width()));
        const ProgramRun r = runProgram({ "export", recording, "--png", png, "--size",
                                          QStringLiteral("%1x%2").arg(size.width()).arg(size.height()) });
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const QImage image(png);
        ASSERT_EQ(image.size(), size);
        // The axis labels under the waveform's lowest tenth, the flat line
        // a quarter of the way along.
        seen.push_back(measure(image, size.width() / 4, size.height() * 9 / 10));
    }
    EXPECT_EQ(RecordingExport::lookScale({1200, 240}), 1.0);
    EXPECT_EQ(RecordingExport::lookScale({4800, 960}), 4.0);
    EXPECT_EQ(RecordingExport::lookScale({8000, 240}), 1.0) << "the side that grew least";
    ASSERT_GT(seen[0].textRows, 0) << "no time labels";
    EXPECT_NEAR(double(seen[1].textRows) / seen[0].textRows, 4.0, 1.0);
    ASSERT_GT(seen[0].lineWidth, 0);
    EXPECT_GE(seen[1].lineWidth, 3 * seen[0].lineWidth);
    ASSERT_GT(seen[0].eventColumns, 0) << "no event marker";
    EXPECT_GE(seen[1].eventColumns, 3 * seen[0].eventColumns);
}

} // namespace
