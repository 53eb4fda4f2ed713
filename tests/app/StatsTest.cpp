// `sonatrix stats` run as a program: one call against its script, and a
// list of calls with a broken file and a 404 among them, run at once, in
// shards, and resumed after a kill.

#include "tests/app/RunProgram.h"
#include "tests/reader/TestServer.h"
#include "tests/recording/CallScript.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>

namespace {

QByteArray bytesOf(const std::vector<uint8_t>& v)
{
    return QByteArray(reinterpret_cast<const char*>(v.data()), qsizetype(v.size()));
}

// False unless the file took all the bytes, so a short write counts as a failure. An existing file
// is replaced.
bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A file that cannot be read gives a marker text and not an empty array, which tells it apart from
// an empty file when contents are compared; parsed as JSON it gives an empty object, so the checks
// on fields fail.
QByteArray readBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<cannot read>");
}

QStringList lines(const std::string& text)
{
    return QString::fromStdString(text).split(u'\n', Qt::SkipEmptyParts);
}

// Every file under `dir` by its relative name, with its contents.
QMap<QString, QByteArray> contentsOf(const QString& dir, const QStringList& except = {})
{
    QMap<QString, QByteArray> files;
    // filesUnder() lists hidden files and subdirectories too, so a temporary file left behind
    // shows up as a difference between two directories.
    for (const QString& path : filesUnder(dir)) {
        const QString name = QDir(dir).relativeFilePath(path);
        if (!except.contains(name))
            files.insert(name, readBytes(path));
    }
    return files;
}

// Short turns, one overlap of 400 ms and a hold.
calltest::Script shortCall()
{
    calltest::Script s;
    s.seconds = 9;
    // Leg 0 speaks until 3.0 and leg 1 starts at 2.6, which is the overlap; the hold lasts 8.0 -
    // 6.5 = 1.5 s. The tests' expected numbers come from these, so a change here has to be
    // followed there.
    s.legs[0] = { { 0.5, 3.0 }, { 5.0, 6.0 } };
    s.legs[1] = { { 2.6, 4.5 } };
    s.events = { { 6.5, u"Hold" }, { 8.0, u"Resume" } };
    return s;
}

TEST(StatsTest, OneCallAsJsonAndCsv)
{
    QTemporaryDir dir;
    calltest::Script s = shortCall();
    // With 20 s and a turn from 13 to 14, the silences expected are 6 to 13 and 14 to 20; the gaps
    // of half a second at 0 and 4.5 are too short to be among the two.
    s.seconds = 20;
    s.legs[1].push_back({ 13.0, 14.0 }); // 7 s of silence before it
    const QString call = dir.filePath(QStringLiteral("call.ogg"));
    ASSERT_TRUE(writeBytes(call, bytesOf(calltest::writeCall(s, 20.0))));

    const QString json = dir.filePath(QStringLiteral("call.json"));
    const QString csv = dir.filePath(QStringLiteral("call.csv"));
    const ProgramRun r = runProgram({ "stats", call, "--json", json, "--csv", csv });
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const QJsonObject o = QJsonDocument::fromJson(readBytes(json)).object();
    EXPECT_EQ(o[QStringLiteral("url")].toString(), call);
    EXPECT_EQ(o[QStringLiteral("duration")].toDouble(), 20.0);
    const QJsonObject overtalk = o[QStringLiteral("overtalk")].toObject();
    ASSERT_EQ(overtalk[QStringLiteral("count")].toInt(), 1);
    const QJsonObject overlap = overtalk[QStringLiteral("spans")].toArray()[0].toObject();
    EXPECT_NEAR(overlap[QStringLiteral("from")].toDouble(), 2.6, 0.02);
    EXPECT_NEAR(overlap[QStringLiteral("to")].toDouble(), 3.0, 0.02);
    // Leg 1 came in while leg 0 was speaking, so it is the one named; the names count from 1.
    EXPECT_EQ(overlap[QStringLiteral("startedBy")].toString(), QStringLiteral("call2"));
    const QJsonObject silence = o[QStringLiteral("silence")].toObject();
    ASSERT_EQ(silence[QStringLiteral("count")].toInt(), 2);
    EXPECT_NEAR(silence[QStringLiteral("spans")].toArray()[0].toArray()[0].toDouble(), 6.0, 0.02);
    EXPECT_NEAR(silence[QStringLiteral("spans")].toArray()[1].toArray()[0].toDouble(), 14.0, 0.02);
    EXPECT_EQ(o[QStringLiteral("hold")].toObject()[QStringLiteral("total")].toDouble(), 1.5);

    const QStringList rows = QString::fromUtf8(readBytes(csv)).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(rows.size(), 2);
    const QStringList header = rows[0].split(u',');
    // Empty parts are kept here, unlike for the rows: a measured call has an empty error at the
    // end, and dropping it would leave one field fewer than the header.
    const QStringList fields = rows[1].split(u',');
    ASSERT_EQ(fields.size(), header.size());
    EXPECT_EQ(header.first(), QStringLiteral("url"));
    EXPECT_EQ(header.last(), QStringLiteral("error"));
    EXPECT_EQ(fields[header.indexOf(QStringLiteral("overtalk_count"))], QStringLiteral("1"));
    EXPECT_EQ(fields[header.indexOf(QStringLiteral("hold_total"))], QStringLiteral("1.500"));
    EXPECT_EQ(fields.last(), QString());

    // Without files named, the JSON goes to standard output.
    const ProgramRun plain = runProgram({ "stats", call });
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    EXPECT_EQ(QJsonDocument::fromJson(QByteArray::fromStdString(plain.out)).object(), o);

    // An export writes the same measures beside the WAV.
    const QString exported = dir.filePath(QStringLiteral("export.json"));
    const ProgramRun e = runProgram({ "export", call, "--wav", dir.filePath(QStringLiteral("call.wav")), "--stats", exported });
    ASSERT_EQ(e.exitCode, 0) << e.err;
    EXPECT_EQ(QJsonDocument::fromJson(readBytes(exported)).object(), o);
}

TEST(StatsTest, ErrorsAndUsage)
{
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("missing.ogg"));
    const ProgramRun gone = runProgram({ "stats", missing, "--json", dir.filePath(QStringLiteral("x.json")) });
    EXPECT_EQ(gone.exitCode, 1);
    EXPECT_TRUE(gone.oneErrorLine()) << gone.err;
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("x.json"))));

    const ProgramRun noList = runProgram({ "stats", "--list", missing, "--out-dir", dir.path() });
    EXPECT_EQ(noList.exitCode, 1);
    EXPECT_EQ(noList.err, QStringLiteral("sonatrix: %1: No such file or directory\n").arg(missing).toStdString());

    const QString list = dir.filePath(QStringLiteral("empty.txt"));
    ASSERT_TRUE(writeBytes(list, "# nothing\n\n"));
    // Misuse ends with 2, where a call or list that cannot be read ends with 1. In order: no call,
    // two calls, --resume without a directory, no jobs, a shard beyond the count, a shard without
    // a count, a list of nothing but a comment and a blank line, and --json without its file.
    const QList<QStringList> usage = {
        { "stats" },
        { "stats", "a.ogg", "b.ogg" },
        { "stats", "a.ogg", "--resume" },
        { "stats", "a.ogg", "--out-dir", dir.path(), "--jobs", "0" },
        { "stats", "a.ogg", "--out-dir", dir.path(), "--shard", "5/4" },
        { "stats", "a.ogg", "--out-dir", dir.path(), "--shard", "1" },
        { "stats", "--list", list, "--out-dir", dir.path() },
        { "stats", "a.ogg", "--json" },
    };
    for (const QStringList& args : usage) {
        const ProgramRun r = runProgram(args);
        EXPECT_EQ(r.exitCode, 2) << args.join(u' ').toStdString() << ": " << r.err;
        EXPECT_NE(r.err.find("sonatrix stats: "), std::string::npos) << r.err;
    }
}

// A list of 48 calls: 44 local files (two of them of the same name in
// different folders, one with blanks and a '#' in its name), two over
// HTTP, one file that is no recording and one URL that answers 404.
class StatsBatchTest : public ::testing::Test {
protected:
    // Runs once for the whole suite. Its full run into out/whole is the reference the other tests
    // compare with, so they must leave that directory unchanged and write to ones of their own.
    static void SetUpTestSuite()
    {
        dir = new QTemporaryDir;
        const QByteArray clean = bytesOf(calltest::writeCall(shortCall()));
        const QByteArray noisy = bytesOf(calltest::writeCall(shortCall(), 20.0));
        // `clean` is captured by value because the server goes on answering after this function
        // has returned.
        server = new TestServer([clean](QTcpSocket* socket, const QByteArray& request) {
            if (request.startsWith("GET /calls/"))
                socket->write(TestServer::response(200, "OK", clean));
            else
                socket->write(TestServer::response(404, "Not Found", "<html>gone</html>"));
        });
        QDir(dir->path()).mkpath(QStringLiteral("in/a"));
        QDir(dir->path()).mkpath(QStringLiteral("in/b"));
        QStringList inputs;
        for (int i = 0; i < 44; ++i) {
            QString name = QStringLiteral("in/call-%1.ogg").arg(i, 2, 10, QLatin1Char('0'));
            // These two share a base name, so one output becomes same.json and the other has to
            // become same-2.json.
            if (i == 10 || i == 11)
                name = QStringLiteral("in/%1/same.ogg").arg(i == 10 ? QStringLiteral("a") : QStringLiteral("b"));
            // The blanks and the '#' each become an underscore in the output's name:
            // my_call__1.json.
            if (i == 12)
                name = QStringLiteral("in/my call #1.ogg");
            writeBytes(dir->filePath(name), i % 2 ? noisy : clean);
            inputs.append(dir->filePath(name));
        }
        writeBytes(dir->filePath(QStringLiteral("in/broken.ogg")), QByteArray(20000, 'x'));
        // The order counts: with index 20 filled before index 30, the second insert does not move
        // the first, and `failing` can pick both by index. 44 files, these two and the two web
        // calls make 48.
        inputs.insert(20, dir->filePath(QStringLiteral("in/broken.ogg")));
        inputs.insert(30, server->url(QStringLiteral("/missing/gone.ogg")));
        inputs.append(server->url(QStringLiteral("/calls/web-1.ogg?session=1")));
        inputs.append(server->url(QStringLiteral("/calls/..%2F..%2Fweb-2.ogg")));
        ASSERT_EQ(inputs.size(), 48);
        failing = { inputs[20], inputs[30] };
        listFile = dir->filePath(QStringLiteral("list.txt"));
        writeBytes(listFile, ("# the calls of a day\n" + inputs.join(u'\n') + u'\n').toUtf8());

        whole = runProgram({ "stats", "--list", listFile, "--out-dir", outDir(QStringLiteral("whole")), "--jobs", "6" });
    }
    static void TearDownTestSuite()
    {
        delete server;
        delete dir;
    }
    static QString outDir(const QString& name) { return dir->filePath(QStringLiteral("out/") + name); }

    // Static because GoogleTest builds a new fixture object for each test, while these are to be
    // shared by all of them.
    static QTemporaryDir* dir;
    static TestServer* server;
    static QString listFile;
    static QStringList failing;
    static ProgramRun whole;
};

QTemporaryDir* StatsBatchTest::dir = nullptr;
TestServer* StatsBatchTest::server = nullptr;
QString StatsBatchTest::listFile;
QStringList StatsBatchTest::failing;
ProgramRun StatsBatchTest::whole;

TEST_F(StatsBatchTest, FailedCallsAreReportedAndTheOthersWritten)
{
    EXPECT_EQ(whole.exitCode, 1) << whole.err;
    const QStringList errors = lines(whole.err);
    ASSERT_EQ(errors.size(), 2) << whole.err;
    // Up to six jobs run at once, so the two errors may come in either order.
    for (const QString& url : failing)
        EXPECT_TRUE(errors[0].startsWith(QStringLiteral("sonatrix: %1: ").arg(url)) || errors[1].startsWith(QStringLiteral("sonatrix: %1: ").arg(url))) << whole.err;
    EXPECT_EQ(whole.out, "48 calls: 46 measured, 2 failed\n");

    const QDir out(outDir(QStringLiteral("whole")));
    EXPECT_EQ(out.entryList({ QStringLiteral("*.json") }, QDir::Files).size(), 46);
    EXPECT_EQ(out.entryList({ QStringLiteral("*.csv") }, QDir::Files).size(), 46 + 1);
    EXPECT_TRUE(out.entryList(QDir::Hidden | QDir::Files).filter(QRegularExpression(QStringLiteral("^\\."))).isEmpty());
    // Unique, safe names: nothing outside the directory, no subdirectory.
    for (const char* name : { "same.json", "same-2.json", "my_call__1.json", "web-1.json", "web-2.json" })
        EXPECT_TRUE(out.exists(QLatin1String(name))) << name;
    EXPECT_TRUE(out.entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());

    const QStringList rows = QString::fromUtf8(readBytes(out.filePath(QStringLiteral("stats.csv")))).split(u'\n', Qt::SkipEmptyParts);
    // The header and 48 calls: the failed ones have a row too, with the error in its last field.
    ASSERT_EQ(rows.size(), 49);
    int failedRows = 0;
    for (qsizetype i = 1; i < rows.size(); ++i) {
        const QString error = rows[i].section(u',', -1);
        if (!error.isEmpty()) {
            ++failedRows;
            EXPECT_TRUE(failing.contains(rows[i].section(u',', 0, 0))) << rows[i].toStdString();
        } else {
            EXPECT_EQ(rows[i].section(u',', 1, 1), QStringLiteral("9.000")) << rows[i].toStdString();
        }
    }
    EXPECT_EQ(failedRows, 2);
}

TEST_F(StatsBatchTest, FourShardsTogetherGiveOneRunsOutputs)
{
    const QString shards = outDir(QStringLiteral("shards"));
    QStringList summaryRows;
    for (int k = 1; k <= 4; ++k) {
        const ProgramRun r = runProgram({ "stats", "--list", listFile, "--out-dir", shards, "--shard", QStringLiteral("%1/4").arg(k), "--jobs", "3" });
        // A shard with one of the failing calls ends with 1, one without ends with 0.
        EXPECT_LE(r.exitCode, 1) << r.err;
        QStringList rows = QString::fromUtf8(readBytes(QStringLiteral("%1/stats-%2-of-4.csv").arg(shards).arg(k))).split(u'\n', Qt::SkipEmptyParts);
        ASSERT_FALSE(rows.isEmpty());
        rows.removeFirst();
        summaryRows += rows;
    }
    QStringList wholeRows = QString::fromUtf8(readBytes(outDir(QStringLiteral("whole/stats.csv")))).split(u'\n', Qt::SkipEmptyParts);
    wholeRows.removeFirst();
    // Sorted, because the shards' rows joined one after the other need not follow the order of the
    // list. Duplicates stay in, so a call measured by two shards, or by none, breaks the equality.
    summaryRows.sort();
    wholeRows.sort();
    EXPECT_EQ(summaryRows, wholeRows);
    QStringList shardSummaries;
    for (int k = 1; k <= 4; ++k)
        shardSummaries << QStringLiteral("stats-%1-of-4.csv").arg(k);
    // Names are compared as well as contents: a call has to get the same output name in its shard
    // as in the full run, even when the other same.ogg falls to a different shard.
    EXPECT_EQ(contentsOf(shards, shardSummaries), contentsOf(outDir(QStringLiteral("whole")), { QStringLiteral("stats.csv") }));
}

TEST_F(StatsBatchTest, ResumeAfterAKillFinishesWithOneRunsOutputs)
{
    const QString resumed = outDir(QStringLiteral("resumed"));
    const QStringList args { "stats", "--list", listFile, "--out-dir", resumed, "--jobs", "2" };
    // Killed outright once a few calls are written: no chance to tidy up.
    QProcess p;
    // Besides waiting for the program, this loop lets the test server answer its requests and the
    // poll timer fire.
    QEventLoop loop;
    QObject::connect(&p, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // A process that is not running has the id 0, and kill(0) would
        // end the whole process group, the test runner with it.
        const pid_t pid = pid_t(p.processId());
        // Ten of the 46 results show that the run is under way with calls still to do.
        if (pid > 0 && QDir(resumed).entryList({ QStringLiteral("*.json") }, QDir::Files).size() >= 10) {
            poll.stop();
            ::kill(pid, SIGKILL);
        }
    });
    poll.start(2);
    // If the program neither ends nor is killed within a minute, the loop is left and the check of
    // exitStatus() fails the test.
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    p.start(qEnvironmentVariable("SONATRIX_TEST_PROGRAM", QStringLiteral(SONATRIX_PROGRAM)), args);
    loop.exec();
    poll.stop();
    // SIGKILL shows as CrashExit. A run that finished by itself shows NormalExit, and then nothing
    // would be left for the resume to do.
    ASSERT_EQ(p.exitStatus(), QProcess::CrashExit) << "the run ended before it was killed";
    const QFileInfoList before = QDir(resumed).entryInfoList({ QStringLiteral("*.json") }, QDir::Files);
    EXPECT_LT(before.size(), 46);

    const ProgramRun again = runProgram(args + QStringList { "--resume" });
    // The two failing calls are tried and reported again, so a resumed run ends with 1 as well.
    EXPECT_EQ(again.exitCode, 1) << again.err;
    EXPECT_EQ(lines(again.err).size(), 2) << again.err;
    // stats.csv is included and not sorted: it has to hold the rows of the calls done before the
    // kill, in the same order, although two jobs ran here and six in the full run. A half-written
    // or leftover file would show as well.
    EXPECT_EQ(contentsOf(resumed), contentsOf(outDir(QStringLiteral("whole"))));
    // The calls done before the kill were not measured again.
    for (const QFileInfo& done : before)
        EXPECT_EQ(QFileInfo(done.filePath()).lastModified(), done.lastModified()) << done.fileName().toStdString();
}

} // namespace
