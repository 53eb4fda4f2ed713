// The sonatrix program's command line, its control-library commands and
// scripts, run as a user runs them.

#include "tests/app/QtPrinters.h"
#include "tests/app/RunProgram.h"
#include "tests/reader/TestServer.h"
#include "tools/EventStreamEncoder.h"
#include "tools/RecordingWriter.h"
#include "tools/SignalGenerator.h"
#include "tools/ULawStreamEncoder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>

namespace {

// Runs the program as a child process for each check and compares its exit code, standard output
// and standard error with what a user should see. Runs that need no signal go through runProgram;
// the others hand signalProgram a predicate that decides, from the output so far or from files on
// disk, when the signal is due. Script tests share a fixture that rewrites one script file in a
// temporary directory before a run. Recordings are synthesized tones, and paths, registry and
// cache are steered into temporary directories through arguments, script properties or environment
// variables.
QStringList lines(const std::string& text)
{
    return QString::fromStdString(text).split(u'\n', Qt::SkipEmptyParts);
}

// Holds just the given pairs, not a whole environment: signalProgram lays them over the system's.
// An empty value there removes the variable, so { "DISPLAY", "" } runs the program with DISPLAY
// unset rather than set to nothing.
QProcessEnvironment variables(std::initializer_list<std::pair<QString, QString>> pairs)
{
    QProcessEnvironment env;
    for (const auto& [key, value] : pairs)
        env.insert(key, value);
    return env;
}

TEST(Program, UsageErrorsExitTwoWithOneLine)
{
    const QTemporaryDir dir;
    // The empty first row is a call with no command at all. The test creates none of the named
    // files, and a script that is missing exits with 1, so the 2 expected here also shows that the
    // arguments are judged before a file is opened.
    const QStringList cases[] = {
        {},
        { "dance" },
        { "--bogus" },
        { "export" },
        { "export", "a.ogg", "b.ogg" },
        { "export", "a.ogg", "--wav" },
        { "export", "a.ogg", "--wav=" },
        { "export", "a.ogg", "--size", "1200" },
        { "export", "a.ogg", "--size", "0x240" },
        { "export", "a.ogg", "--size", "99999x10" },
        { "export", "a.ogg", "--mp3", "x" },
        { "export", "a.ogg", "-w", "x" },
        { "play", "--cache-dir" },
        { "play", "--help=yes" },
        { "idl", "a.idl", "b.idl" },
        { "register", "now" },
        { "unregister", "--force" },
        { "script" },
        { "script", "a.js", "b.js" },
        { "script", "a.js", "--timeout", "soon" },
        { "script", "a.js", "--timeout", "-5" },
        { "script", "a.js", "--memory", "lots" },
        { "script", "a.js", "--memory", "-1" },
        { "script", "a.js", "--memory", "99999999999" },
    };
    for (const QStringList& args : cases) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const ProgramRun r = runProgram(args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(r.oneErrorLine()) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
}

TEST(Program, HelpAndVersion)
{
    const ProgramRun version = runProgram({ "--version" });
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, "sonatrix 2.1.2.0\n");

    for (const char* command : { "play", "export", "idl", "register", "unregister", "script" }) {
        SCOPED_TRACE(command);
        const ProgramRun r = runProgram({ command, "--help" });
        EXPECT_EQ(r.exitCode, 0);
        // With 0 as its last argument rfind can match only at the very start, so this is a prefix
        // test: the result is 0 or npos. The rest of the help text is free to change.
        EXPECT_EQ(r.out.rfind(std::string("Usage: sonatrix ") + command, 0), 0u) << r.out;
        EXPECT_TRUE(r.err.empty()) << r.err;
    }
    // The general help must list each command as an entry of its own. The two spaces before the
    // name and the one after it keep "register" from being found inside "unregister".
    const ProgramRun overview = runProgram({ "--help" });
    EXPECT_EQ(overview.exitCode, 0);
    for (const char* command : { "play", "export", "idl", "register", "unregister", "script" })
        EXPECT_NE(overview.out.find(std::string("  ") + command + " "), std::string::npos) << command;
}

TEST(Program, FailuresOfTheControlLibraryAndTheDisplayAreOneLine)
{
    const QTemporaryDir dir;
    // A path in a fresh directory cannot exist, and the message must repeat it in full, so the
    // user sees which library was looked for.
    const QString missing = dir.filePath("libnothing.so");
    const ProgramRun noLibrary = runProgram({ "idl" }, variables({ { "SONATRIX_LIBRARY", missing } }));
    EXPECT_EQ(noLibrary.exitCode, 1);
    EXPECT_EQ(noLibrary.err, ("sonatrix: idl: control library not found: " + missing + "\n").toStdString());

    // The check comes before Qt would abort for want of a display.
    const ProgramRun noDisplay = runProgram(
        { "play" }, variables({ { "DISPLAY", "" }, { "WAYLAND_DISPLAY", "" }, { "QT_QPA_PLATFORM", "" } }));
    // QT_QPA_PLATFORM has to be cleared along with the two display variables: signalProgram sets
    // it to "offscreen" for its runs, and with that platform Qt needs no display.
    EXPECT_EQ(noDisplay.exitCode, 1);
    EXPECT_TRUE(noDisplay.oneErrorLine()) << noDisplay.err;
    EXPECT_NE(noDisplay.err.find("no display"), std::string::npos) << noDisplay.err;
}

TEST(Program, IdlListsTheControlsMembers)
{
    const QTemporaryDir dir;
    const QString file = dir.filePath("sonatrix.idl");
    const ProgramRun toFile = runProgram({ "idl", file });
    ASSERT_EQ(toFile.exitCode, 0) << toFile.err;
    const ProgramRun toOutput = runProgram({ "idl" });
    ASSERT_EQ(toOutput.exitCode, 0) << toOutput.err;
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const std::string idl = written.readAll().toStdString();
    // With a file argument and without one the command must give the same text, so the checks
    // below hold for both.
    EXPECT_EQ(idl, toOutput.out);

    // The numbers matter as much as the names, because callers of a dispatch interface invoke
    // members by id. A member that keeps its name but gets another id fails here. The last two
    // rows are events, numbered apart from the properties and methods.
    for (const char* member : {
             "library sonatrixLib",
             "dispinterface Isonatrix",
             "dispinterface IsonatrixEvents",
             "coclass sonatrix",
             "[id(58)] int minlength;",
             "[id(60), readonly] BSTR currentItem;",
             "[id(99)] void add([in] BSTR p_s);",
             "[id(105)] void scanList([in] BSTR p_urls, [in] int p_secs);",
             "[id(7)] void downloading([in] BSTR p_item, [in] BSTR p_status, [in] int p_percent);",
             "[id(12)] void playTime([in] BSTR p_now, [in] BSTR p_total);",
         })
        EXPECT_NE(idl.find(member), std::string::npos) << member;
}

TEST(Program, IdlCompilesWithARealIdlCompiler)
{
    QString widl = QStandardPaths::findExecutable("widl");
    // The compiler may be installed under either name. findExecutable returns an empty string when
    // it finds nothing, and a machine with neither skips the test instead of failing it.
    if (widl.isEmpty())
        widl = QStandardPaths::findExecutable("widl-stable");
    if (widl.isEmpty())
        GTEST_SKIP() << "no widl (scripts/install-deps idl)";
    const QTemporaryDir dir;
    const QString idl = dir.filePath("sonatrix.idl");
    ASSERT_EQ(runProgram({ "idl", idl }).exitCode, 0);
    // The type library and the header, each as a build would ask for it.
    const QStringList runs[] = {
        { "-t", "-o", dir.filePath("sonatrix.tlb"), idl },
        { "-h", "-H", dir.filePath("sonatrix.h"), idl },
    };
    for (const QStringList& args : runs) {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(widl, args);
        // False also when the compiler could not be started, so the test stops here rather than
        // judging the exit code of a process that never ran.
        ASSERT_TRUE(p.waitForFinished(60000));
        const QString output = QString::fromLocal8Bit(p.readAll());
        EXPECT_EQ(p.exitCode(), 0) << output.toStdString();
        // Both channels are merged into this text, so a diagnostic with the word "error" in it
        // fails the test even if the compiler exits with 0.
        EXPECT_FALSE(output.contains("error")) << output.toStdString();
    }
    EXPECT_GT(QFileInfo(dir.filePath("sonatrix.tlb")).size(), 0);
    QFile header(dir.filePath("sonatrix.h"));
    ASSERT_TRUE(header.open(QIODevice::ReadOnly));
    // The header declares the interfaces under their names.
    const QByteArray text = header.readAll();
    EXPECT_TRUE(text.contains("Isonatrix"));
    EXPECT_TRUE(text.contains("IsonatrixEvents"));
}

TEST(Program, RegisterAndUnregisterTheControl)
{
    const QTemporaryDir home;
    // Moves the registry file into the temporary directory, so the test neither reads nor changes
    // the registrations of the user running it. Both commands must get the same environment, or
    // the second would look at another file.
    const auto env = variables({ { "XDG_DATA_HOME", home.path() } });
    const QString registry = home.filePath("sonatrix/registry.ini");
    // Reads the file afresh on each call and gives an empty string if it cannot be opened. The
    // check after "unregister" therefore accepts a registry without the class id as well as one
    // that is gone, while the check after "register" fails if no file was written.
    const auto registryText = [&] {
        QFile f(registry);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };

    const ProgramRun added = runProgram({ "register" }, env);
    ASSERT_EQ(added.exitCode, 0) << added.err;
    EXPECT_NE(added.out.find(registry.toStdString()), std::string::npos) << added.out;
    EXPECT_TRUE(registryText().contains("E6960A60-477A-43FA-8F19-E6F463CB6D11", Qt::CaseInsensitive)) << registryText().toStdString();

    const ProgramRun removed = runProgram({ "unregister" }, env);
    ASSERT_EQ(removed.exitCode, 0) << removed.err;
    EXPECT_FALSE(registryText().contains("E6960A60-477A-43FA-8F19-E6F463CB6D11", Qt::CaseInsensitive));
}

// SDL took SIGINT and SIGTERM for itself and ignored them: Ctrl-C did not
// end 'sonatrix play'. Sent while it plays (its sound reaching the disk),
// each now closes the window and ends the program with the shell's status.
TEST(Program, PlayQuitsOnTerminationSignals)
{
    QTemporaryDir dir;
    rec::RecordingWriter writer;
    // Thirty seconds of tone, at normal speed, outlast the 20 s allowed for each run, so the
    // signal and not the end of the recording ends the program. The length also lets playback
    // start, which a recording of three seconds does not.
    writer.add(rec::ULawStreamEncoder().encode(rec::SignalGenerator::sine(440, 30.0)));
    const QString recording = dir.filePath("call.ogg");
    writer.writeFile(recording.toStdString());
    const QString sound = dir.filePath("sound.raw");
    // Ignores the output and watches the sound file instead. The size of a file that does not
    // exist is 0, so this holds only once sound has been written. A new QFileInfo for each call
    // avoids a size remembered from an earlier one.
    const auto playing = [&](const std::string&) { return QFileInfo(sound).size() > 0; };

    // The shell reports a program ended by a signal as 128 plus its number: 128 + 15 = 143 for
    // SIGTERM and 128 + 2 = 130 for SIGINT.
    for (const auto& [signal, exitCode] : { std::pair { SIGTERM, 143 }, std::pair { SIGINT, 130 } }) {
        SCOPED_TRACE(::strsignal(signal));
        // The file left by the first signal's run would satisfy playing() at once, and the second
        // signal would arrive before anything plays.
        QFile::remove(sound);
        // The "disk" driver replaces the "dummy" one that signalProgram sets by default, and
        // writes the samples to the named file.
        const ProgramRun r = signalProgram(
            { "play", recording }, signal, playing,
            variables({ { "SDL_AUDIODRIVER", "disk" }, { "SDL_DISKAUDIOFILE", sound } }),
            20000);
        EXPECT_EQ(r.exitCode, exitCode) << r.err;
        EXPECT_GT(QFileInfo(sound).size(), 0);
    }
}

// GoogleTest builds a new fixture for each test, so no script or recording is carried from one
// test to another. Within a test the script file is overwritten by each run.
class ScriptTest : public ::testing::Test {
protected:
    void writeScript(const QString& source)
    {
        QFile f(script);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(source.toUtf8());
        // QFile buffers what is written; closing puts the whole text on disk before the child
        // process opens it.
        f.close();
    }

    // The extra arguments come after the script's path, so options are also tested in the place
    // behind the file name. timeoutMs limits the child process from outside and is separate from
    // the script's own --timeout.
    ProgramRun runScript(const QString& source, const QStringList& extra = {}, int timeoutMs = 60000)
    {
        writeScript(source);
        return runProgram(QStringList { "script", script } + extra, {}, timeoutMs);
    }

    // The message the program gives for the script, on one line.
    std::string errorLine(const std::string& message) const
    {
        // The message starts right after the path, with its own colon: ":2: TypeError" becomes the
        // path followed by ":2: TypeError" and a line end. The path is absolute because the
        // program reports it that way.
        return QFileInfo(script).absoluteFilePath().toStdString() + message + "\n";
    }

    // Must stay declared before script, whose initializer takes its path from this directory. The
    // directory and all in it are deleted with the fixture.
    QTemporaryDir dir;
    QString script = dir.filePath("run.js");
};

TEST_F(ScriptTest, AddsARecordingAndHearsItsEventsToTheEnd)
{
    rec::RecordingWriter writer;
    writer.add(rec::ULawStreamEncoder().encode(rec::SignalGenerator::sine(440, 3.0)));
    writer.add(rec::EventStreamEncoder::status({ { 1.0, u"Connected" } }));
    const QString recording = dir.filePath("call.ogg");
    writer.writeFile(recording.toStdString());
    // The true size of the file on disk, from which the expected percentages are worked out below.
    const qint64 size = QFileInfo(recording).size();

    // The script ends itself on "complete"; without that quit() the run would last until its
    // timeout. The recording's path is filled in for %1, so the script text can hold no other
    // percent sign followed by a digit.
    const ProgramRun r = runScript(QStringLiteral(R"(
        player.on("downloading", function (item, status, percent) {
            print(status, percent);
            if (status === "complete") {
                print("currentItem", player.currentItem === item);
                quit(0);
            }
        });
        player.on("status", function (s) { print("status", s); });
        player.on("nowPlaying", function (item) { print("nowPlaying", item); });
        player.add("%1");
    )").arg(recording));
    ASSERT_EQ(r.exitCode, 0) << r.err;

    // Every block of the file, then the end: three seconds never start
    // playing by themselves.
    QStringList expected {"status init"};
    // One line is expected for each 8192 bytes, with the last step cut to the file's size. For
    // 20000 bytes the steps are 8192, 16384 and 20000, which give 40, 81 and 100 after integer
    // division. A size that is an exact multiple of 8192 stops at 100 without repeating it.
    for (qint64 done = 8192;; done += 8192) {
        done = std::min(done, size);
        expected << QStringLiteral("downloading %1").arg(done * 100 / size);
        if (done == size)
            break;
    }
    expected << "complete 0" << "currentItem true";
    // Between them, how far the wait for enough audio has come.
    QStringList heard = lines(r.out);
    // Counted before the "buffering" lines are taken out. The last check then asks for at least
    // one of them, without fixing how many there are or what they say.
    const qsizetype all = heard.size();
    heard.removeIf([](const QString& line) { return line.startsWith("buffering "); });
    EXPECT_EQ(heard, expected);
    EXPECT_GT(all, heard.size());
}

TEST_F(ScriptTest, ErrorsAndTimeoutsEndTheRun)
{
    // err is the part of the message after the script's path; when it is empty, standard error
    // must be empty too. The rows cover a code chosen by the script, 1 for an uncaught error and 3
    // for the timeout. The timer of 60000 ms in the last row keeps the script waiting well past
    // its limit of 1 s.
    const struct {
        QString source;
        QStringList args;
        int exitCode;
        std::string err;
    } cases[] = {
        { "quit(7);", {}, 7, "" },
        { "print(1);\nplayer.Add('x');\n", {}, 1, ":2: TypeError: player has no member 'Add'; it is spelled 'add'" },
        { "setTimeout(function () {}, 60000);", { "--timeout", "1" }, 3, ": timed out after 1 s" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source.toStdString());
        const ProgramRun r = runScript(c.source, c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        EXPECT_EQ(r.err, c.err.empty() ? "" : errorLine(c.err));
    }
    EXPECT_EQ(runProgram({ "script", dir.filePath("missing.js") }).exitCode, 1);
}

// Each of these once took the whole program down or let it grow without
// bound; now the run ends, soon, with exit 1 (3 at the timeout) and one line.
TEST_F(ScriptTest, ScriptsThatExhaustTheEngineEndTheRunWithOneLine)
{
    // Each job returns the promise of the next one, so the first promise never settles and the
    // queue of jobs never runs dry. The engine gets no pause between jobs in which an event loop
    // could act.
    const QString promiseLoop = QStringLiteral("(function loop() { return Promise.resolve().then(loop); })();");
    // The outer array keeps a reference to every inner one, so garbage collection can free nothing
    // and the heap must hit the limit.
    const QString endlessHeap = QStringLiteral("var a = []; for (;;) a.push(new Array(1000).fill(1.5));");
    const QString heapInPromiseJobs = QStringLiteral(
        "(function grow(a) { a.push(new Array(1000).fill(1.5)); return Promise.resolve(a).then(grow); })([]);");
    // fault only labels a failing row. The same promise loop appears three times and must end
    // differently each time: at a memory limit of 300 MB, by the engine's own abort with --memory
    // 0, and by the clock with --timeout 1.
    const struct {
        const char* fault;
        QString source;
        QStringList args;
        int exitCode;
        std::string err;
    } cases[] = {
        { "a promise loop aborted the process with 'GC mark stack overrun' before any limit", promiseLoop,
          { "--memory", "300" }, 1, ": the script ran out of memory (300 MB)" },
        { "an engine that aborts anyway took the program's own exit and message with it", promiseLoop,
          { "--memory", "0" }, 1, ": the script engine failed: GC mark stack overrun" },
        { "promise jobs kept the watchdog from ending the run at its timeout", promiseLoop, { "--timeout", "1" }, 3,
          ": timed out after 1 s" },
        { "an endless heap grew to gigabytes until the timeout", endlessHeap, { "--memory", "64" }, 1,
          ": the script ran out of memory (64 MB)" },
        { "a heap grown from promise jobs escaped the memory limit", heapInPromiseJobs, { "--memory", "64" }, 1,
          ": the script ran out of memory (64 MB)" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        // Far within the default timeout of 300 s.
        const ProgramRun r = runScript(c.source, c.args, 40000);
        // A program that crashes or has to be killed keeps the exit code -1, so an engine abort
        // that took the program down with it cannot pass for the expected 1.
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        EXPECT_EQ(r.err, errorLine(c.err));
    }
}

// The control's methods count these times in milliseconds in an int: a
// larger number of seconds overflowed (undefined behaviour) inside it.
TEST_F(ScriptTest, TimesPastWhatTheControlCanCountAreRefused)
{
    // The largest int is 2147483647. 2147483 s make 2147483000 ms and fit; 2147484 s make
    // 2147484000 and do not. 3e9 is too large even before it is multiplied, and in
    // playFor(2147483, 2147483) each time fits but their sum, 4294966000 ms, does not. The js
    // delimiter is needed because the script itself contains a closing parenthesis followed by a
    // quote, which would end a plain raw string.
    const ProgramRun r = runScript(QStringLiteral(R"js(
        [
            "player.seek(2147484)",
            "player.seek(-2147484)",
            "player.seek(3e9)",
            "player.scanList('a.ogg', 2147484)",
            "player.playFor(2147484, 1)",
            "player.playFor(1, 2147484)",
            "player.playFor(2147483, 2147483)",
            "player.playSegment('a.ogg', 2147483647, 1)",
            "player.seek(2147483)",
        ].forEach(function (call) {
            try { eval(call); print(call, "ok"); } catch (e) { print(call, e.message); }
        });
        print(player.playMode === "" ? "unchanged" : player.playMode);
        quit(0);
    )js"));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const QString overflow = QStringLiteral(": DISP_E_OVERFLOW (0x8002000A)");
    // Each line is the call's text, a space and the error's message, which begins with the
    // member's name. The try in the script lets the calls after a refused one run. "unchanged"
    // shows that the refused playFor and playSegment calls left playMode empty.
    EXPECT_EQ(lines(r.out), QStringList({
                                "player.seek(2147484) player.seek" + overflow,
                                "player.seek(-2147484) player.seek" + overflow,
                                "player.seek(3e9) player.seek" + overflow,
                                "player.scanList('a.ogg', 2147484) player.scanList" + overflow,
                                "player.playFor(2147484, 1) player.playFor" + overflow,
                                "player.playFor(1, 2147484) player.playFor" + overflow,
                                "player.playFor(2147483, 2147483) player.playFor" + overflow,
                                "player.playSegment('a.ogg', 2147483647, 1) player.playSegment" + overflow,
                                "player.seek(2147483) ok",
                                "unchanged",
                            }));
}

// Ctrl-C and SIGTERM used to be caught and ignored: a run went on to its
// timeout. Now each ends it at once with the shell's status for the signal,
// a busy script and a flood of promise jobs too.
TEST_F(ScriptTest, TerminationSignalsEndTheRun)
{
    // Three states in which a signal can arrive: idle in the event loop, inside script code that
    // never returns, and between promise jobs that never run out. The two "waiting" rows are told
    // apart by the signal's name in the trace.
    const struct {
        const char* what;
        const char* body;
        int signal;
        int exitCode;
    } cases[] = {
        { "waiting", "setTimeout(function () {}, 600000);", SIGTERM, 143 },
        { "waiting", "setTimeout(function () {}, 600000);", SIGINT, 130 },
        { "in a busy loop", "for (;;) {}", SIGTERM, 143 },
        { "in promise jobs", "(function loop() { return Promise.resolve().then(loop); })();", SIGINT, 130 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what + std::string(" ") + ::strsignal(c.signal));
        // "ready" is printed before the body starts. In the busy rows the script never returns, so
        // the line has to reach standard output while it still runs, or the signal would never be
        // sent.
        writeScript(QStringLiteral("print('ready');\n") + QLatin1String(c.body));
        const ProgramRun r = signalProgram(
            { "script", script }, c.signal, [](const std::string& out) { return out == "ready\n"; }, {}, 20000);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        // Ending by a signal is no failure of the script, so unlike the timeout it leaves no
        // message.
        EXPECT_EQ(r.err, "");
    }
}

// A signal in the middle of a download cancels it, and the copy the cache
// was receiving goes with it.
TEST_F(ScriptTest, TerminationSignalsCancelADownloadAndDropItsCacheCopy)
{
    rec::RecordingWriter writer;
    writer.add(rec::ULawStreamEncoder().encode(rec::SignalGenerator::sine(440, 20.0)));
    const std::vector<uint8_t> bytes = writer.bytes();
    const QByteArray whole = TestServer::response(
        200, "OK", QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())));
    // Half the recording, then nothing more: the transfer never ends.
    TestServer server([&](QTcpSocket* socket, const QByteArray&) {
        // Called from the event loop that signalProgram runs while it waits for the child, so the
        // server and the response must both outlive that call.
        TestServer::drip(socket, whole.left(whole.size() / 2), 4096, false);
    });
    const QString cache = dir.filePath("reccache");
    ASSERT_TRUE(QDir().mkdir(cache));
    // The "downloading" event comes again and again; told limits "ready" to one line, since the
    // predicate compares the whole output with it. Waiting for a percentage above 0 makes sure
    // that part of the recording has arrived.
    writeScript(QStringLiteral(R"(
        player.useCache = true;
        player.cacheDir = "%1";
        var told = false;
        player.on("downloading", function (item, status, percent) {
            if (percent > 0 && !told) { told = true; print("ready"); }
        });
        player.add("%2");
    )").arg(cache, server.url("/call.ogg")));
    // Waits for the cache file as well as for the progress. Without that, the empty directory
    // checked at the end could mean that no copy had been started, not that it was removed.
    const auto copying = [&](const std::string& out) {
        return out == "ready\n" && filesUnder(cache).size() == 1;
    };

    // HOME is set to the test's directory, so what the program may keep there stays out of the
    // real one.
    const ProgramRun r
        = signalProgram({ "script", script }, SIGTERM, copying, variables({ { "HOME", dir.path() } }), 20000);
    EXPECT_EQ(r.exitCode, 143) << r.err;
    EXPECT_EQ(filesUnder(cache), QStringList {});
}

} // namespace
