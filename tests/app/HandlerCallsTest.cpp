// Scripts whose event handlers call back into the control, run through the
// real control library by the program, as a hostile page would run them.
// Each row names the fault it guards. Every handler counts how deeply
// handlers are nested: a handler run inside another one's call is the
// control emitting in the middle of a change, the road to both the freed
// items and the unbounded recursion.

#include "tests/app/RunProgram.h"
#include "tools/RecordingWriter.h"
#include "tools/SignalGenerator.h"
#include "tools/ULawStreamEncoder.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

namespace {

// `on` wraps player.on with the nesting count; `done` prints it with the
// row's own facts and ends the run.
constexpr char prelude[] = R"js(
var depth = 0, deepest = 0;
function on(event, f) {
    player.on(event, function () {
        deepest = Math.max(deepest, ++depth);
        try { f.apply(null, arguments); } finally { --depth; }
    });
}
function done(facts) { print("deepest " + deepest + "; " + facts); quit(0); }
function later(ms, f) { setTimeout(f, ms); }
var A = "%1", B = "%2", MISSING = "%3";
)js";

// One case of the table. Every member points at a string literal, so rows can be copied freely by
// the test framework and stay valid for the whole run.
struct Row {
    // Becomes the last part of the test's name, so it must be unique in the table, not empty, and
    // made of ASCII letters, digits and underscores only.
    const char* name;
    // Shown through the scoped trace when a check fails; it has no influence on the run.
    const char* fault;
    // Placed after the prelude, so it can use A, B, MISSING, on(), later() and done(). It has to
    // reach done(), which prints the facts and quits with 0.
    const char* script;
    // The whole expected output without its final newline. A lone handler takes depth from 0 to 1
    // and back, giving "deepest 1"; one run inside another would give 2 or more.
    const char* printed;
};

// Failures name the row, not its bytes.
void PrintTo(const Row& row, std::ostream* out)
{
    *out << row.name;
}

// The numbers in a script and in its expected line belong together. In the first row nowPlaying
// comes for a, b, a, b, a: the first four calls move on, the fifth waits 300 ms and prints, so
// moves is 5 and the item is a.ogg. The wait lets a surplus move show up in the count. In the
// downloading row 99 swaps starting from a, an odd number, end on b.
const Row rows[] = {
    { "GotoNextFromNowPlaying",
      "gotoNext() from nowPlaying: the sound read the waveform the move had freed",
      R"js(
        var moves = 0;
        on("nowPlaying", function (u) {
            if (u === "") return;
            if (++moves <= 4) player.gotoNext();
            else later(300, function () { done("moves " + moves + "; current " + player.currentItem.slice(-5)); });
        });
        player.add(A); player.add(B);
      )js",
      "deepest 1; moves 5; current a.ogg" },
    { "ClearFromNowPlayingDuringGotoNext",
      "clear() from nowPlaying(\"\") during gotoNext(): the move went on with a freed entry, spinning for ever",
      R"js(
        var armed = false;
        on("nowPlaying", function (u) {
            if (u === "" && armed) {
                armed = false;
                player.clear();
                later(100, function () { done("current '" + player.currentItem + "'"); });
            } else if (u === A) {
                armed = true;
                player.gotoNext();
            }
        });
        player.add(A); player.add(B);
      )js",
      "deepest 1; current ''" },
    { "PlayFromNowPlayingDuringClear",
      "play() from nowPlaying(\"\") during clear(): the sound read the chunks clear() was freeing",
      R"js(
        var armed = false;
        on("nowPlaying", function (u) {
            if (u === "" && armed) {
                armed = false;
                player.play();
                later(300, function () { done("current '" + player.currentItem + "'"); });
            } else if (u === A) {
                armed = true;
                player.clear();
            }
        });
        player.add(A); player.add(B);
      )js",
      "deepest 1; current ''" },
    { "ClearFromNowPlayingDuringRemove",
      "clear() from nowPlaying(\"\") during remove() of the playing item: remove() erased an entry already gone",
      R"js(
        var armed = false;
        on("nowPlaying", function (u) {
            if (u === "" && armed) {
                armed = false;
                player.clear();
                later(100, function () { done("current '" + player.currentItem + "'"); });
            } else if (u === A) {
                armed = true;
                player.remove(A);
            }
        });
        player.add(A); player.add(B);
      )js",
      "deepest 1; current ''" },
    { "GotoNextFromStatusOnUnreadableFiles",
      "gotoNext() from status on unreadable files: each failure recursed into the next",
      R"js(
        var failures = 0;
        on("status", function (s) {
            if (s.indexOf("Cannot open") !== 0) return;
            if (++failures < 300) player.gotoNext();
            else done("failures " + failures);
        });
        player.add(MISSING + "1.ogg"); player.add(MISSING + "2.ogg");
      )js",
      "deepest 1; failures 300" },
    { "AddAndGotoNextFromStatus",
      "add() and gotoNext() from status: each new item's failure recursed",
      R"js(
        var failures = 0;
        on("status", function (s) {
            if (s.indexOf("Cannot open") !== 0) return;
            if (++failures < 300) { player.add(MISSING + failures + ".ogg"); player.gotoNext(); }
            else done("failures " + failures);
        });
        player.add(MISSING + "0.ogg");
      )js",
      "deepest 1; failures 300" },
    { "RemoveAndAddFromDownloading",
      "remove() and add() from downloading: each new download's progress recursed",
      R"js(
        var swaps = 0;
        on("downloading", function (item) {
            if (++swaps < 100) { player.remove(item); player.add(item === A ? B : A); }
            else done("swaps " + swaps + "; current " + player.currentItem.slice(-5));
        });
        player.add(A);
      )js",
      "deepest 1; swaps 100; current b.ogg" },
    { "PauseFromPaused",
      "pause() from paused: each pause raised the next inside the call",
      R"js(
        var pauses = 0;
        on("paused", function () { if (++pauses < 3000) player.pause(); else done("pauses " + pauses); });
        player.pause();
      )js",
      "deepest 1; pauses 3000" },
    { "PlayFromNowPlaying",
      "play() from nowPlaying: each play raised the next inside the call",
      R"js(
        var plays = 0;
        on("nowPlaying", function (u) {
            if (u === "") return;
            if (++plays < 3000) player.play(); else done("plays " + plays);
        });
        player.add(A);
      )js",
      "deepest 1; plays 3000" },
    { "SeekFromPlayTime",
      "seek() from playTime: each seek moved the cursor, which raised the next inside the call",
      R"js(
        var seeks = 0;
        on("playTime", function () { if (++seeks < 2000) player.seek(1); else done("seeks " + seeks); });
        player.add(A);
      )js",
      "deepest 1; seeks 2000" },
};

class HandlerCalls : public ::testing::TestWithParam<Row> {
protected:
    // Only a.ogg and b.ogg are created. Nothing is written under the "missing" prefix, because
    // several rows depend on those files failing to open.
    void SetUp() override
    {
        // Both names are five characters long, which is what slice(-5) in the scripts cuts from
        // the end of the current item.
        for (const char* name : { "a.ogg", "b.ogg" }) {
            // Longer than the ten seconds the control waits for.
            rec::RecordingWriter writer;
            writer.add(rec::ULawStreamEncoder().encode(rec::SignalGenerator::sine(440, 12.0)));
            writer.writeFile(dir.filePath(QLatin1String(name)).toStdString());
        }
    }

    // Joins prelude and script into run.js in the test's directory and hands it to the program.
    ProgramRun run(const char* script)
    {
        // The three paths are filled in by a single arg() call, so a percent sign and digit inside
        // one path is not taken for the next placeholder. The script is appended afterwards, so
        // its own percent signs stay untouched.
        const QString source = QString::fromLatin1(prelude)
                                   .arg(dir.filePath("a.ogg"), dir.filePath("b.ogg"), dir.filePath("missing"))
                               + QString::fromLatin1(script);
        QFile f(dir.filePath("run.js"));
        // An ASSERT would not compile here, since it returns without a value and this method
        // returns a ProgramRun.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(source.toUtf8());
        // Flushes the buffered text; the program could otherwise read an empty or cut-off script.
        f.close();
        // The timeout is for a script that never reaches done(), for example because an event it
        // waits for does not come.
        return runProgram({ "script", f.fileName(), "--timeout", "30" });
    }

    // Each test gets a new fixture and so its own directory, which is deleted with the fixture.
    QTemporaryDir dir;
};

} // namespace

TEST_P(HandlerCalls, RunBetweenTheControlsChangesNeverInsideThem)
{
    const Row& row = GetParam();
    SCOPED_TRACE(row.fault);
    const ProgramRun r = run(row.script);
    // All three checks are EXPECTs, so a failing run reports its exit code, output and error text
    // together.
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Compared as a whole, so a second call of done() or any stray line fails too.
    EXPECT_EQ(r.out, std::string(row.printed) + "\n");
    // A sanitizer can report an error and let the program carry on to a normal exit, so its text
    // is searched for separately. In a build without sanitizers this check has nothing to find.
    EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(Scripts, HandlerCalls, ::testing::ValuesIn(rows),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });
