// The sonatrix program's command line, its control-library commands and
// scripts, run as a user runs them.

#include "tests/app/QtPrinters.h"
#include "tests/app/RunProgram.h"
#include "tools/EventStreamEncoder.h"
#include "tools/RecordingWriter.h"
#include "tools/SignalGenerator.h"
#include "tools/ULawStreamEncoder.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QStringList lines(const std::string& text)
{
    return QString::fromStdString(text).split(u'\n', Qt::SkipEmptyParts);
}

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
        EXPECT_EQ(r.out.rfind(std::string("Usage: sonatrix ") + command, 0), 0u) << r.out;
        EXPECT_TRUE(r.err.empty()) << r.err;
    }
    const ProgramRun overview = runProgram({ "--help" });
    EXPECT_EQ(overview.exitCode, 0);
    for (const char* command : { "play", "export", "idl", "register", "unregister", "script" })
        EXPECT_NE(overview.out.find(std::string("  ") + command + " "), std::string::npos) << command;
}

TEST(Program, FailuresOfTheControlLibraryAndTheDisplayAreOneLine)
{
    const QTemporaryDir dir;
    const QString missing = dir.filePath("libnothing.so");
    const ProgramRun noLibrary = runProgram({ "idl" }, variables({ { "SONATRIX_LIBRARY", missing } }));
    EXPECT_EQ(noLibrary.exitCode, 1);
    EXPECT_EQ(noLibrary.err, ("sonatrix: idl: control library not found: " + missing + "\n").toStdString());

    // The check comes before Qt would abort for want of a display.
    const ProgramRun noDisplay = runProgram(
        { "play" }, variables({ { "DISPLAY", "" }, { "WAYLAND_DISPLAY", "" }, { "QT_QPA_PLATFORM", "" } }));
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
    EXPECT_EQ(idl, toOutput.out);

    for (const char* member : {
             "library sonatrixLib",
             "dispinterface Isonatrix",
             "dispinterface IsonatrixEvents",
             "coclass sonatrix",
             "[id(58), bindable, requestedit] int minlength;",
             "[id(60), readonly, bindable, requestedit] BSTR currentItem;",
             "[id(99)] void add([in] BSTR p_s);",
             "[id(105)] void scanList([in] BSTR p_urls, [in] int p_secs);",
             "[id(7)] void downloading([in] BSTR p_item, [in] BSTR p_status, [in] int p_percent);",
             "[id(12)] void playTime([in] BSTR p_now, [in] BSTR p_total);",
         })
        EXPECT_NE(idl.find(member), std::string::npos) << member;
}

TEST(Program, RegisterAndUnregisterTheControl)
{
    const QTemporaryDir home;
    const auto env = variables({ { "XDG_DATA_HOME", home.path() } });
    const QString registry = home.filePath("sonatrix/registry.ini");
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

class ScriptTest : public ::testing::Test {
protected:
    ProgramRun runScript(const QString& source, const QStringList& extra = {})
    {
        QFile f(script);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(source.toUtf8());
        f.close();
        return runProgram(QStringList { "script", script } + extra);
    }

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
    const qint64 size = QFileInfo(recording).size();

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
    for (qint64 done = 8192;; done += 8192) {
        done = std::min(done, size);
        expected << QStringLiteral("downloading %1").arg(done * 100 / size);
        if (done == size)
            break;
    }
    expected << "complete 0" << "currentItem true";
    // Between them, how far the wait for enough audio has come.
    QStringList heard = lines(r.out);
    const qsizetype all = heard.size();
    heard.removeIf([](const QString& line) { return line.startsWith("buffering "); });
    EXPECT_EQ(heard, expected);
    EXPECT_GT(all, heard.size());
}

TEST_F(ScriptTest, ErrorsAndTimeoutsEndTheRun)
{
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
        EXPECT_EQ(r.err, c.err.empty() ? "" : QFileInfo(script).absoluteFilePath().toStdString() + c.err + "\n");
    }
    EXPECT_EQ(runProgram({ "script", dir.filePath("missing.js") }).exitCode, 1);
}

} // namespace
