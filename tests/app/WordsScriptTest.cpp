// The words as a host reaches them: a script run by the program through
// the real control library hands a transcript over, reads it back,
// searches it and has a bad one refused.

#include "speech/Pronunciations.h"
#include "speech/Recogniser.h"
#include "tests/app/RunProgram.h"
#include "tools/RecordingWriter.h"
#include "tools/SignalGenerator.h"
#include "tools/ULawStreamEncoder.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The handlers are set before player.add(A), so that no event is missed, and step lets each half
// run once: 0 to 1 when A plays, 1 to 2 when B does. The words are handed over, read back and
// searched within one handler. The refusals are gathered by the status handler and printed 300 ms
// later, which leaves them time to arrive before the move to B. same() compares parsed values
// because the text read back need not keep the order of members. Only quit(0) in B's half ends the
// script.
constexpr char script[] = R"js(
var A = "%1", B = "%2";
var heard = [];
player.on("status", function (s) { if (s.indexOf("refused") >= 0) heard.push(s); });

// The same value, whatever order the members are written in.
function same(a, b) {
    if (typeof a !== typeof b || (a === null) !== (b === null)) return false;
    if (typeof a !== "object" || a === null) return a === b;
    var ka = Object.keys(a), kb = Object.keys(b);
    if (ka.length !== kb.length) return false;
    for (var i = 0; i < ka.length; ++i)
        if (!same(a[ka[i]], b[ka[i]])) return false;
    return true;
}

var step = 0;
player.on("nowPlaying", function (url) {
    if (url === A && step === 0) {
        step = 1;
        var words = { legs: [
            { leg: 0, words: [
                { word: "Номер", start: 1.25, end: 1.6, confidence: 0.9 },
                { word: "картки", start: 1.7, end: 2.1, confidence: 0.75 },
                { word: "please", start: 4.0, end: 4.3 },
                { word: "cancel", start: 5.5, end: 5.9 },
                { word: "repeat", start: 6.5, end: 6.9, phones: "R IH P IY T" } ] },
            { leg: 1, words: [
                { word: "卡号", start: 3.0, end: 3.4 },
                { word: "Cancel,", start: 8.25, end: 8.5 },
                { word: "now", start: 8.6, end: 8.8 } ] } ] };
        player.transcript = JSON.stringify(words);
        print("round trip", same(JSON.parse(player.transcript), words));
        print("cancel", player.searchWords("CANCEL"));
        print("phrase", player.searchWords("номер картки"), player.searchWords("卡号"));
        print("none", player.searchWords("refund"), player.searchWords("  "));
        print("sounds", player.searchWords("receipt"));

        var kept = player.transcript;
        player.transcript = '{"legs":[{"leg":0,"words":[{"word":"x","start":2,"end":1}]}]}';
        player.transcript = '{"legs":[';
        player.transcript = '[]';
        print("unchanged", player.transcript === kept);
        setTimeout(function () {
            print(heard.join("; "));
            player.add(B);
            player.gotoNext();
        }, 300);
    } else if (url === B && step === 1) {
        step = 2;
        print("next item", player.transcript, player.searchWords("cancel"));
        quit(0);
    }
});
player.add(A);
)js";

// The local recogniser through the control: refused while there is no
// call and while it runs, its progress told, its words then in the
// transcript; a second run cancelled says so, and a third left behind by
// a move to the next call gives that one nothing.
constexpr char recogniseScript[] = R"js(
var A = "%1", B = "%2";
var heard = [];
var phase = 0;
player.on("status", function (s) {
    if (s.indexOf("recogni") < 0 || phase > 1) return;
    s = s.replace(/\d+%/, "N%");
    if (heard[heard.length - 1] !== s) heard.push(s);
    if (s === "recognition cancelled") {
        print(heard.join("; "));
        // A run left behind by a move to the next call gives that call no
        // words and tells it nothing.
        phase = 2;
        player.recogniseWords();
        player.add(B);
        player.gotoNext();
    }
});
player.recogniseWords();
var started = false;
player.on("downloading", function (item, status) {
    if (item !== A || status !== "complete" || started) return;
    started = true;
    player.recogniseWords();
    player.recogniseWords();
});
player.on("wordsRecognised", function () {
    if (phase !== 0) {
        print("told after the move");
        return;
    }
    phase = 1;
    var t = JSON.parse(player.transcript);
    print("recognised", t.legs.length, t.legs[0].leg);
    player.recogniseWords();
    player.cancelRecognition();
});
player.on("nowPlaying", function (url) {
    if (url === B)
        setTimeout(function () { print("next item", player.transcript); quit(0); }, 2000);
});
player.add(A);
)js";

} // namespace

// Compares the whole printed output, so a line too many, too few or out of order fails it as much
// as a wrong value.
TEST(WordsScript, AHostSetsReadsAndSearchesTheWordsAndABadTextChangesNothing)
{
    // Holds the two recordings and the script, and is deleted with its contents when the test
    // returns, so it has to outlive the run.
    QTemporaryDir dir;
    for (const char* name : { "a.ogg", "b.ogg" }) {
        // A new writer for each file, so each holds one tone. Its 12 s reach past the last word of
        // the script, which ends at 8.8 s.
        rec::RecordingWriter writer;
        writer.add(rec::ULawStreamEncoder().encode(rec::SignalGenerator::sine(440, 12.0)));
        writer.writeFile(dir.filePath(QLatin1String(name)).toStdString());
    }
    QFile f(dir.filePath("words.js"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Both paths go in with one arg() call, so a path that itself holds %2 is not filled in again.
    // The script has Cyrillic and Chinese words, hence UTF-8 both ways.
    f.write(QString::fromUtf8(script).arg(dir.filePath("a.ogg"), dir.filePath("b.ogg")).toUtf8());
    // Closing writes out what is still buffered; the program opens the script by name and would
    // otherwise find it cut short.
    f.close();

    const ProgramRun r = runProgram({ "script", f.fileName(), "--timeout", "30" });
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // A hit runs from its first word's start to its last word's end: the phrase takes 1.25 from
    // one word and 2.1 from the next. Hits of both legs come in time order, 5.5 before 8.25. The
    // offset 9 in the second refusal is the full length of the text {"legs":[ that was given. Raw
    // literals leave escapes alone, so each newline is a plain literal beside them.
    EXPECT_EQ(r.out, "round trip true\n"
                     // Case folded, punctuation ignored, spelt as given.
                     R"(cancel [{"from":5.5,"leg":0,"text":"cancel","to":5.9},)"
                     R"({"from":8.25,"leg":1,"text":"Cancel,","to":8.5}])" "\n"
                     R"(phrase [{"from":1.25,"leg":0,"text":"Номер картки","to":2.1}] )"
                     R"([{"from":3,"leg":1,"text":"卡号","to":3.4}])" "\n"
                     "none [] []\n"
                     // Heard as a word that sounds like it, where the
                     // recogniser's dictionary is there to say so.
                     + std::string(Pronunciations::standard().isEmpty()
                                       ? "sounds []\n"
                                       : R"(sounds [{"from":6.5,"leg":0,"sounds":true,"text":"repeat","to":6.9}])" "\n")
                     + "unchanged true\n"
                     "transcript refused: legs[0].words[0]: end 1 is before start 2; "
                     "transcript refused: not JSON: unterminated array at offset 9; "
                     "transcript refused: not a JSON object\n"
                     // The words belong to the recording they were given for.
                     R"(next item {"legs":[]} [])" "\n");
    // A sanitizer can report an error and let the program go on to exit with 0, so its report is
    // looked for in the error output too.
    EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
}

TEST(WordsScript, TheLocalRecogniserRunsOverACompleteCallAndItsWordsBecomeTheTranscript)
{
    QString why;
    // Asked before anything is written: without a usable model the test is skipped, with the
    // reason put in why.
    if (!Recogniser::isAvailable(Recogniser::defaultModelDirectory(), &why))
        GTEST_SKIP() << why.toStdString();
    QTemporaryDir dir;
    rec::RecordingWriter writer;
    // No step of this script depends on a time within the call, so 3 s will do. The one writer
    // writes both files, which therefore hold the same sound.
    writer.add(rec::ULawStreamEncoder().encode(rec::SignalGenerator::sine(440, 3.0)));
    writer.writeFile(dir.filePath("a.ogg").toStdString());
    writer.writeFile(dir.filePath("b.ogg").toStdString());
    QFile f(dir.filePath("recognise.js"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The script's own percent signs, in its progress pattern and in N%, have no digit after them,
    // so arg() leaves them as they are.
    f.write(QString::fromUtf8(recogniseScript).arg(dir.filePath("a.ogg"), dir.filePath("b.ogg")).toUtf8());
    f.close();

    const ProgramRun r = runProgram({ "script", f.fileName(), "--timeout", "60" });
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // One leg, numbered 0, comes back; its words are not checked, the call being a bare tone.
    // Progress is one entry however many reports arrive, since percentages become N% and repeats
    // in a row are dropped. If the run left behind still announced its words, "told after the
    // move" would be printed and the comparison would fail; the script waits 2 s on the second
    // call to give that time to show.
    EXPECT_EQ(r.out, "recognised 1 0\n"
                     "recogniseWords: no call is open; "
                     "recogniseWords: words are being recognised already; recognising words N%; "
                     "recognition cancelled\n"
                     R"(next item {"legs":[]})" "\n");
    EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
}
