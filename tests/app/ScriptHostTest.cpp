/*
 * Runs short scripts in a ScriptHost bound to a real hosted control, and checks what a run leaves
 * behind: its status, its printed lines and its error text. The fixture loads and creates the
 * control anew for a test and sends both outputs into memory buffers. run() empties those buffers,
 * writes the source to a file and runs it; printed() and errorText() then read that run's result,
 * so they must be called before the next run. Control and host live as long as the test, so a
 * property set by one run is still set in the next.
 */
#include "app/host/ControlHost.h"
#include "app/script/ScriptHost.h"
#include "tests/app/HostedControlIds.h"
#include "tests/app/QtPrinters.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class ScriptHostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(control.load(QStringLiteral(HOSTED_CONTROL_LIBRARY))) << control.errorString().toStdString();
        ASSERT_TRUE(control.create(hostedClassId)) << control.errorString().toStdString();
        output.open(QIODevice::ReadWrite);
        errors.open(QIODevice::ReadWrite);
        script.setOutput(&output);
        script.setErrorOutput(&errors);
    }

    int run(const QString& source, int timeoutSeconds = 20, const QString& name = QStringLiteral("test.js"))
    {
        // Kept in the member because at() and the tests build the expected messages from the path
        // of the latest run.
        path = dir.filePath(name);
        // Clearing the bytes leaves the buffer's position where the last run ended; without the
        // seek the next output would land behind a gap of that length.
        output.buffer().clear();
        output.seek(0);
        errors.buffer().clear();
        errors.seek(0);
        QFile file(path);
        // EXPECT and not ASSERT: an ASSERT returns without a value, which a method returning int
        // cannot do.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(source.toUtf8());
        // Closing hands the buffered text to the file; the host opens it by its path and could
        // otherwise find it empty or cut short.
        file.close();
        return script.run(path, timeoutSeconds);
    }

    // Empty parts are dropped, so the final newline adds no entry, but neither would a blank line
    // a script printed.
    QStringList printed() const { return QString::fromUtf8(output.data()).split('\n', Qt::SkipEmptyParts); }
    std::string errorText() const { return QString::fromUtf8(errors.data()).trimmed().toStdString(); }
    // The three values go into one arg() call, which fills the places in a single pass. Chained
    // calls would take a '%1' inside the path or the message for a place to fill.
    std::string at(int line, const QString& message) const
    {
        return QStringLiteral("%1:%2: %3").arg(path, QString::number(line), message).toStdString();
    }

    ControlHost control;
    // Built from `control`, so it has to be declared after it; destruction then runs the other way
    // and the host goes first.
    ScriptHost script { control };
    QBuffer output;
    QBuffer errors;
    QTemporaryDir dir;
    QString path = dir.filePath("test.js");
};

} // namespace

TEST_F(ScriptHostTest, PropertiesAndMethodsGoThroughTheDispatchInterface)
{
    const int status = run(R"(
        print(player.title, player.minlength, player.volume, player.useCache);
        player.title = "Call 7";
        player.minlength = 25;
        player.useCache = true;
        player.add("first.ogg");
        player.add("second.ogg");
        print(player.title, player.minlength, player.itemCount(), player.currentItem);
        quit(0);
    )");
    EXPECT_EQ(status, 0) << errorText();
    EXPECT_EQ(printed(), QStringList({ "untitled 10 0.5 false", "Call 7 25 2 first.ogg" }));
    // Asked of the control directly, so a value kept on the script's side alone would not pass.
    EXPECT_EQ(control.get("title").value, QVariant(QStringLiteral("Call 7")));
    EXPECT_EQ(control.get("useCache").value, QVariant(true));
}

TEST_F(ScriptHostTest, EventsReachTheirHandlersWithTheirArguments)
{
    // percent + 1 shows that the argument arrives as a number: 100 gives 101, where the text "100"
    // would give 1001.
    const int status = run(R"(
        player.on("status", function (s) { print("status:", s); });
        player.on("downloading", function (item, state, percent) {
            print("downloading:", item, state, percent + 1);
            quit(4);
        });
        player.add("a.ogg");
        print("added");
    )");
    EXPECT_EQ(status, 4) << errorText();
    // Both arrive from the event loop, after the call, in the order raised.
    EXPECT_EQ(printed(), QStringList({ "added", "status: added a.ogg", "downloading: a.ogg complete 101" }));
}

TEST_F(ScriptHostTest, TimeoutsRunInTheOrderTheyAreDue)
{
    // Due at 0 and 0 (no delay given), 30, 45 and 60 ms, hence a, a2, b, late, c; equal delays
    // keep the order they were set in. The timer at 10 ms is cleared before the event loop runs,
    // and the 45 is the control's own, seen through its status event.
    const int status = run(R"(
        setTimeout(function () { print("c"); quit(5); }, 60);
        setTimeout(function (x, y) { print("b", x, y); }, 30, "one", 2);
        var dropped = setTimeout(function () { print("dropped"); }, 10);
        setTimeout(function () { print("a"); }, 0);
        setTimeout(function () { print("a2"); });
        player.later(45, "late");
        player.on("status", function (s) { print(s); });
        clearTimeout(dropped);
        print("sync");
    )");
    EXPECT_EQ(status, 5) << errorText();
    EXPECT_EQ(printed(), QStringList({ "sync", "a", "a2", "b one 2", "late", "c" }));
}

TEST_F(ScriptHostTest, QuitEndsTheRunAtOnceWithItsCode)
{
    // The last row registers two handlers for one event: quit() in the first must also keep the
    // second from running. quit() without an argument means 0, and the text '2' is taken as the
    // number 2.
    const struct {
        const char* source;
        int status;
        QStringList printed;
    } cases[] = {
        { "quit(7); print('after');", 7, {} },
        { "print('before'); quit();", 0, { "before" } },
        { "quit('2');", 2, {} },
        { "setTimeout(function () { quit(9); print('after'); }, 0); print('waiting');", 9, { "waiting" } },
        { "player.on('status', function () { quit(6); }); player.on('status', function () { print('second'); });"
          " player.add('x');",
          6, {} },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(run(QString::fromUtf8(c.source)), c.status) << c.source;
        EXPECT_EQ(printed(), c.printed) << c.source;
        // Ending through quit() must not be reported as an uncaught error.
        EXPECT_EQ(errorText(), "") << c.source;
    }
}

TEST_F(ScriptHostTest, UncaughtErrorsNameTheScriptsLine)
{
    const struct {
        const char* source;
        int line; // 0: none known
        const char* message; // the start of it for the engine's own syntax errors
    } cases[] = {
        { "print('ok');\n\nnoSuchFunction();", 3, "ReferenceError: noSuchFunction is not defined" },
        { "var a = 1;\nvar b = ;", 2, "SyntaxError: " },
        { "\nthrow 'plain';", 2, "uncaught exception: plain" },
        { "player.on('status', function (s) {\n  throw new Error('in handler: ' + s);\n});\nplayer.add('x');", 2,
          "Error: in handler: added x" },
        { "setTimeout(function () {\n\n  undefined.x;\n}, 5);", 3,
          "TypeError: Cannot read property 'x' of undefined" },
        { "setTimeout(function () { throw 'plain'; }, 0);", 0, "uncaught exception: plain" },
        // Errors raised for `player` point at the script's line, not the
        // glue between the script and the control.
        { "\nplayer.Title = 'x';", 2, "TypeError: player has no member 'Title'; it is spelled 'title'" },
        { "\n\nplayer.Add('x');", 3, "TypeError: player has no member 'Add'; it is spelled 'add'" },
        { "print(player.TITLE);", 1, "TypeError: player has no member 'TITLE'; it is spelled 'title'" },
        { "player.nosuch = 1;", 1, "TypeError: player has no member 'nosuch'" },
        { "player.currentItem = 'x';", 1, "TypeError: player.currentItem is read-only" },
        { "function f() {\n  player.add();\n}\nf();", 2, "Error: player.add: DISP_E_BADPARAMCOUNT (0x8002000E)" },
        { "player.minlength = 'ten';", 1, "Error: player.minlength: DISP_E_TYPEMISMATCH (0x80020005)" },
        { "player.on('nosuch', print);", 1, "TypeError: player.on: the control has no event 'nosuch'" },
        { "player.on('status', 3);", 1, "TypeError: player.on: the handler for 'status' is not a function" },
        { "setTimeout('print(1)', 0);", 1, "TypeError: setTimeout: the first argument is not a function" },
        // Out of a byte, the status wrapped (256 into success) or, for -1,
        // left the run going as if quit() had not been called.
        { "quit(-1);", 1, "RangeError: quit: the exit code -1 is not a whole number from 0 to 255" },
        { "quit(256);", 1, "RangeError: quit: the exit code 256 is not a whole number from 0 to 255" },
        { "quit(4294967296);", 1, "RangeError: quit: the exit code 4294967296 is not a whole number from 0 to 255" },
        { "quit('x');", 1, "RangeError: quit: the exit code x is not a whole number from 0 to 255" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(run(QString::fromUtf8(c.source)), ScriptHost::ExitError) << c.source;
        const std::string expected = c.line > 0 ? at(c.line, QString::fromUtf8(c.message))
                                                : (path + QStringLiteral(": ") + QString::fromUtf8(c.message)).toStdString();
        if (QByteArray(c.message).endsWith(": "))
            EXPECT_EQ(errorText().substr(0, expected.size()), expected) << c.source;
        else
            EXPECT_EQ(errorText(), expected) << c.source;
    }
}

// Each row names the fault it guards.
TEST_F(ScriptHostTest, ErrorLinesShowTheScriptsTextAsItIs)
{
    // The doubled backslashes hand the escape to the script, so the thrown text holds a real bell
    // character; the expected text has the four visible characters \x07 in its place, with
    // hexadecimal letters in capitals (\x1b comes out as \x1B).
    const struct {
        const char* fault;
        const char* name;
        const char* source;
        int status;
        const char* error; // after "FILE:" (and "LINE: " where there is one)
    } cases[] = {
        { "a '%' and a digit in a message was a placeholder", "test.js", "throw new Error('boom: %3');", 1,
          "1: Error: boom: %3" },
        { "... and in the file's name", "t%1%2.js", "\nthrow 'x %1';", 1, "2: uncaught exception: x %1" },
        { "... also when the time is up", "t%2.js", "while (true) {}", 3, " timed out after 1 s" },
        { "control characters reached the terminal", "test.js", "throw 'bell\\x07 \\x1b]0;title\\x07 \\x1b[2J';", 1,
          "1: uncaught exception: bell\\x07 \\x1B]0;title\\x07 \\x1B[2J" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        EXPECT_EQ(run(QString::fromUtf8(c.source), 1, QString::fromUtf8(c.name)), c.status);
        // Joined with + and not with arg(), because the names and messages in the table hold place
        // markers such as %1 themselves.
        EXPECT_EQ(errorText(), (path + ':' + QString::fromUtf8(c.error)).toStdString());
    }
}

// Fault: a Symbol as an argument crashed the script host inside the
// engine's conversion, and an argument nested 100,000 deep overflowed its
// stack. What the control cannot take is a TypeError in the script, at the
// script's line, and the control stays usable.
TEST_F(ScriptHostTest, ArgumentsTheControlCannotTakeAreRefusedInTheScript)
{
    // The array of length 20000001 has one element set and is still refused as too many values, so
    // its holes count as well.
    const struct {
        const char* source;
        const char* message;
    } cases[] = {
        { "player.add(Symbol('x'));", "player.add: argument 1 is a Symbol" },
        { "player.later(5, Symbol.iterator);", "player.later: argument 2 is a Symbol" },
        { "player.title = Symbol();", "player.title: the value is a Symbol" },
        { "player.add([1, [Symbol()]]);", "player.add: argument 1 holds a Symbol" },
        { "player.add({ get x() { return Symbol(); } });", "player.add: argument 1 holds a Symbol" },
        { "player.add(function () {});", "player.add: argument 1 is a function" },
        { "player.add({ f: print });", "player.add: argument 1 holds a function" },
        { "var a = [1]; a.push(a); player.add(a);", "player.add: argument 1 holds itself" },
        { "var o = {}; o.self = { back: o }; player.title = o;", "player.title: the value holds itself" },
        { "var a = 'x'; for (var i = 0; i < 100000; ++i) a = [a]; player.add(a);",
          "player.add: argument 1 is nested deeper than 32 levels" },
        { "var a = []; a[20000000] = 1; player.add(a);", "player.add: argument 1 holds more than 100000 values" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(run(QString::fromUtf8(c.source)), ScriptHost::ExitError);
        EXPECT_EQ(errorText(), at(1, "TypeError: " + QString::fromUtf8(c.message)));
    }
    // What a getter throws on the way is the script's own error.
    EXPECT_EQ(run("player.add({ get x() { throw new RangeError('from the getter'); } });"), ScriptHost::ExitError);
    EXPECT_EQ(errorText(), at(1, "RangeError: from the getter"));
    // Nesting within the limit and plain values still reach the control.
    EXPECT_EQ(run("var a = 'x'; for (var i = 0; i < 31; ++i) a = [a];\n"
                  "try { player.add(a); } catch (e) { print(e.message); }\n"
                  "player.title = 'after'; print(player.title); quit(0);"),
              0)
        << errorText();
    // 31 wrappings stay under the limit of 32. The control may still refuse the array, which the
    // script catches and prints, so just the last line is checked.
    EXPECT_EQ(printed().last(), "after");
}

TEST_F(ScriptHostTest, ARunWithoutQuitEndsAtTheTimeoutEvenInsideALoop)
{
    // Three ways to overrun: idle in the event loop, a loop in the main script, and a loop in a
    // timer's function. What was printed before the time was up must still come out.
    for (const char* source : { "print('waiting');", "print('waiting'); while (true) {}",
                                "setTimeout(function () { for (;;) {} }, 0); print('waiting');" }) {
        EXPECT_EQ(run(QString::fromUtf8(source), 1), ScriptHost::ExitTimeout) << source;
        EXPECT_EQ(printed(), QStringList({ "waiting" })) << source;
        EXPECT_EQ(errorText(), (path + QStringLiteral(": timed out after 1 s")).toStdString()) << source;
    }
    // The control is as usable as before.
    EXPECT_EQ(run("quit(player.minlength);"), 10);
}

TEST_F(ScriptHostTest, AScriptThatCannotBeReadFails)
{
    // Calls the host directly, because run() would create the file. The buffers are still empty
    // from SetUp.
    const QString missing = dir.filePath("missing.js");
    EXPECT_EQ(script.run(missing), ScriptHost::ExitError);
    EXPECT_TRUE(QString::fromUtf8(errors.data()).startsWith(missing + ": cannot read the script: "));
}
