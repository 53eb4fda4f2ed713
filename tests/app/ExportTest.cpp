// `sonatrix export` run as a program on recordings written by the
// recording writer, checked against what they were made from.

#include "app/RecordingExport.h"
#include "tests/app/QtPrinters.h"
#include "tests/app/RunProgram.h"
#include "tests/reader/TestServer.h"
#include "tools/EventStreamEncoder.h"
#include "tools/FlacStreamEncoder.h"
#include "tools/RecordingWriter.h"
#include "tools/SignalGenerator.h"
#include "tools/ULawStreamEncoder.h"
#include "tools/WavReader.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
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
        { "two-legs.ogg", twoLegs, { muLawDecoded(twoLegs.stream(left)), padded }, eventLines,
          "2 legs, 3.300 s, 3 events" },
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
    // Loud for 2 s, then 18 s of silence: the loud part is the first
    // tenth of the picture, wherever the player's window would stand.
    Pcm pcm = rec::SignalGenerator::sine(300, 2.0, 30000);
    const Pcm quiet = rec::SignalGenerator::silence(18.0);
    pcm.insert(pcm.end(), quiet.begin(), quiet.end());
    rec::RecordingWriter writer;
    writer.add(rec::ULawStreamEncoder().encode(pcm));
    const QString recording = write(writer, "tone.ogg");

    for (const QSize size : { QSize(1200, 240), QSize(600, 150) }) {
        SCOPED_TRACE(size.width());
        const QString png = path(QStringLiteral("%1.png").arg(size.width()));
        QStringList args { "export", recording, "--png", png };
        if (size != QSize(1200, 240))
            args << "--size" << QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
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
