// The notes as a host reaches them: a script run by the program through
// the real control library sets, reads and changes them and hears their
// events.

#include "tests/app/RunProgram.h"
#include "tools/RecordingWriter.h"
#include "tools/SignalGenerator.h"
#include "tools/ULawStreamEncoder.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The program runs this script against two generated calls, and the test compares everything it
// prints with one expected text. On the first nowPlaying event for A the script sets, changes and
// deliberately spoils the notes, while handlers gather events and refusals in heard. It prints
// that list 300 ms later, so that events still on their way can arrive, and then moves on to B.
// The step counter keeps a repeated nowPlaying event from running a stage twice, and quit(0) in
// the second stage ends the run.
constexpr char script[] = R"js(
var A = "%1", B = "%2";
var heard = [];
["noteAdded", "noteChanged", "noteRemoved"].forEach(function (name) {
    player.on(name, function (id) { heard.push(name + " " + id); });
});
player.on("status", function (s) { if (s.indexOf("refused") >= 0) heard.push(s); });

function same(a, b) {
    if (a.length !== b.length) return false;
    for (var i = 0; i < a.length; ++i)
        for (var k in b[i])
            if (a[i][k] !== b[i][k]) return false;
    return true;
}

var step = 0;
player.on("nowPlaying", function (url) {
    if (url === A && step === 0) {
        step = 1;
        var notes = [
            { id: 3, from: 2.214, to: 2.214, text: "line one\nline \"two\" \\ end" },
            { id: 5, from: 6.02, to: 6.19, text: "Номер картки — 卡号 read out", tag: "compliance", colour: "#d55e00" },
            { id: 8, from: 600, to: 660, text: "past the end" },
        ];
        player.notes = JSON.stringify(notes);
        print("round trip", same(JSON.parse(player.notes), notes));

        var id = player.addNote(1, 1.5, "added");
        print("changed", player.changeNote(id, 1, 2, "changed"), "removed", player.removeNote(3));
        var kept = player.notes;
        player.notes = '[{"from": 5, "to": 4}]';
        player.notes = '[{"from": 1, "text": "unterminated"';
        print("refused", player.addNote(4, 3, "backwards"), player.changeNote(99, 0, 0, "x"),
              "unchanged", player.notes === kept);
        print("selected", player.selectNote(5));
        setTimeout(function () {
            print(heard.join("; "));
            player.add(B);
            player.gotoNext();
        }, 300);
    } else if (url === B && step === 1) {
        step = 2;
        print("next item", player.notes);
        quit(0);
    }
});
player.add(A);
)js";

} // namespace

TEST(NotesScript, AHostSetsReadsAndChangesTheNotesAndHearsEachChangeOnce)
{
    QTemporaryDir dir;
    for (const char* name : { "a.ogg", "b.ogg" }) {
        rec::RecordingWriter writer;
        // Twelve seconds of tone, so the script's note from 600 to 660 lies well past the end and
        // still has to survive the round trip.
        writer.add(rec::ULawStreamEncoder().encode(rec::SignalGenerator::sine(440, 12.0)));
        writer.writeFile(dir.filePath(QLatin1String(name)).toStdString());
    }
    QFile f(dir.filePath("notes.js"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The two-argument arg() fills %1 and %2 in one pass, so a path that itself holds "%2" is not
    // replaced again. The script has non-ASCII note text, hence UTF-8 both ways.
    f.write(QString::fromUtf8(script).arg(dir.filePath("a.ogg"), dir.filePath("b.ogg")).toUtf8());
    // Closing writes out what is buffered before the program opens the script.
    f.close();

    const ProgramRun r = runProgram({ "script", f.fileName(), "--timeout", "30" });
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The new note gets id 9, one above the highest id set, 8. Setting the whole list reports no
    // noteAdded for 3, 5 and 8. A refused addNote returns 0 and a refused changeNote false.
    EXPECT_EQ(r.out, "round trip true\n"
                     "changed true removed true\n"
                     "refused 0 false unchanged true\n"
                     "selected true\n"
                     "noteAdded 9; noteChanged 9; noteRemoved 3; "
                     "notes refused: note 1: the end is before the start; "
                     "notes refused: not JSON: unterminated string at byte 35; "
                     "addNote refused: the end is before the start; "
                     "changeNote refused: there is no note 99\n"
                     // The notes belong to the recording they were written on.
                     "next item []\n");
    // A sanitizer's report goes to the error stream and can come with matching output, so it is
    // looked for by itself.
    EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
}
