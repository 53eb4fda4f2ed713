/*
 * Runs the export command from its arguments to its exit status. Everything that can be checked
 * without the recording is checked first, so a mistyped option costs no download; then the
 * application object is made, RecordingExport fetches and decodes the call, and the clip and
 * redactions are held against its real length. Only after that are the outputs written, one after
 * another, and the summary printed. A termination signal is looked for after the transfer and
 * around each output, and its status goes before other results.
 */
#include "app/Commands.h"
#include "app/console/Arguments.h"
#include "app/console/Console.h"
#include "app/console/Locations.h"
#include "app/console/ProgressBar.h"
#include "app/console/TerminationSignals.h"
#include "app/export/FrameEdit.h"
#include "app/export/OutputFile.h"
#include "app/export/RecordingExport.h"
#include "recording/CallMeasures.h"
#include "plot/TimeText.h"
#include "recording/Recording.h"

#include <QApplication>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSize>
#include <QUrl>

#include <algorithm>
#include <functional>
#include <optional>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace commands {

namespace {

// Printed as it stands by --help. The default size, the time rules and the exit statuses are
// written out by hand here, so a change to them in the code needs the same change in this text.
constexpr char help[] = R"(Usage: sonatrix export URL [--wav FILE] [--events FILE] [--png FILE]
                       [--size WxH] [--stats FILE] [--cache-dir DIR]
                       [--from TIME] [--to TIME]
                       [--redact FROM-TO]... [--redact-tone]

Downloads and decodes one recording the way the player does, without
playing it, and writes what it decoded:

  --wav FILE        the call as a WAV file, 8000 Hz, 16-bit: mono for a
                    one-leg call, stereo for two legs (first leg left,
                    second right, the shorter one padded with silence)
  --events FILE     the status events as JSON lines, in time order:
                    {"time": 1.5, "text": "Ringing"}
  --png FILE        the player's picture of the whole call (or the clip)
  --size WxH        size of the picture (default 1200x240)
  --stats FILE      the call's measures (talk, silence, overtalk, hold,
                    loudness) as JSON, as 'sonatrix stats' writes them:
                    of the whole call as recorded, also with the options below
  --cache-dir DIR   keep a copy of a downloaded recording in DIR, and read
                    it from there the next time

  --from TIME       a clip: the WAV, the events and the picture hold only
  --to TIME         the call from TIME to TIME (either may be left out: from
                    the start, to the end), the events' times counted from
                    the clip's start; a --to past the call's end is cut to
                    its end, with a warning
  --redact FROM-TO  a redacted copy: the span from FROM to TO is silence in
                    every leg, exact to the sample; given again for more
                    spans, which may overlap. The events list each span,
                    {"time": 3, "redacted": [3, 4]}, and the picture
                    covers it. The recording itself is not changed.
  --redact-tone     a 1 kHz tone at -20 dBFS in place of the silence

TIME is written as in the player's jump box: "1:02:03.5", "2:03" or "75.25"
seconds. Redactions are in the call's times also with --from; a clip holds
frames round(FROM * 8000) up to round(TO * 8000), a redaction frames
floor(FROM * 8000) up to ceil(TO * 8000), so that nothing of it is heard.

URL is a local file, an http:// or an https:// URL. A progress bar shows on
standard error while it downloads (when that is a terminal); the last line
on standard output sums the call up: legs, duration and events, and the
clip and the spans redacted in it.

SIGINT (Ctrl-C) or SIGTERM cancels the transfer; the outputs not yet
written are not written, and no partial file is left behind.

Exit status: 0 when written, 1 when the transfer failed or the recording
holds no voice, 2 on a usage error, 130 on SIGINT and 143 on SIGTERM.
)";

// In pixels, for either side of the picture; the usage error prints it too.
constexpr int largestSide = 8192;

// Leaves *size alone on failure. The caller passes in a size that already holds the default.
bool parseSize(const QString& text, QSize* size)
{
    // Five digits at most keep toInt() far from overflow; the range check below then does the real
    // limiting, so "99999x1" matches here and is refused there.
    static const QRegularExpression pattern(QStringLiteral("^([0-9]{1,5})x([0-9]{1,5})$"));
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch())
        return false;
    const int w = m.captured(1).toInt();
    const int h = m.captured(2).toInt();
    if (w < 1 || h < 1 || w > largestSide || h > largestSide)
        return false;
    *size = QSize(w, h);
    return true;
}

// The file a path comes to once every link on the way is followed, also a
// dangling one, and whether or not the file exists yet: two paths that give
// the same are one file.
QString fileIdentity(const QString& path, int links = 0)
{
    const QFileInfo info(path);
    // exists() follows links, so a dangling link does not count as existing and goes on to the
    // isSymLink() branch below.
    if (info.exists()) {
        const QString canonical = info.canonicalFilePath();
        return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
    }
    // The limit ends a circle of links: with a pointing to b and b to a, neither exists, and the
    // recursion would never stop by itself.
    if (info.isSymLink() && links < 40)
        return fileIdentity(info.symLinkTarget(), links + 1);
    // A file that is not there yet has no canonical path, but its directory may have one. With
    // "link" leading to "out", both "link/a.wav" and "out/a.wav" come to the full path of out plus
    // "/a.wav", and so compare equal.
    const QString dir = QFileInfo(info.absolutePath()).canonicalFilePath();
    return dir.isEmpty() ? info.absoluteFilePath() : dir + u'/' + info.fileName();
}

// Why the outputs cannot be written as given, or empty: one that is the
// recording itself, or two that are one file, would overwrite what the
// export reads or the other output.
QString outputClash(const QString& recordingUrl, const Arguments& args)
{
    struct Named {
        QString option; // empty for the recording
        QString given;
        QString identity;
    };
    // Starts with the recording, if it is local, and grows by each output that passed. Comparing a
    // new output with the entries before it therefore covers every pair once.
    QList<Named> named;
    const QUrl url(recordingUrl);
    // A recording from the network has no file to overwrite; then only the outputs are compared
    // with one another.
    if (url.isLocalFile())
        named.append({ QString(), url.toLocalFile(), fileIdentity(url.toLocalFile()) });
    for (const char* option : { "wav", "events", "png", "stats" }) {
        const QString given = args.value(QLatin1String(option));
        if (given.isEmpty())
            continue;
        const Named output { QLatin1String(option), given, fileIdentity(given) };
        for (const Named& other : std::as_const(named)) {
            if (other.identity != output.identity)
                continue;
            // The recording is the one entry without an option name, and gets its own message.
            if (other.option.isEmpty())
                return QStringLiteral("--%1 '%2' is the recording itself").arg(output.option, output.given);
            return QStringLiteral("--%1 '%2' is the same file as --%3 '%4'")
                .arg(output.option, output.given, other.option, other.given);
        }
        named.append(output);
    }
    return {};
}

// The directory for the cache, or empty with `why`. The cache takes no
// symbolic link for its directory (it would say so only in a status text
// nobody sees here): one given here is followed once, to a directory of the
// user's own.
QString cacheDirectory(const QString& given, QString* why)
{
    const QFileInfo info(given);
    // A path that does not exist yet is passed on as given; only something there that is not a
    // directory is refused.
    if (!info.isSymLink()) {
        if (info.exists() && !info.isDir()) {
            *why = QStringLiteral("--cache-dir '%1' is not a directory").arg(given);
            return {};
        }
        return given;
    }
    const QString target = info.canonicalFilePath();
    // The path is canonical by now, so stat() describes the directory itself. The owner is
    // compared with the effective user, the one whose rights the program writes with.
    struct stat st {};
    if (target.isEmpty() || ::stat(QFile::encodeName(target).constData(), &st) != 0 || !S_ISDIR(st.st_mode)
        || st.st_uid != ::geteuid()) {
        *why = QStringLiteral("--cache-dir '%1' is a symbolic link, and not to a directory of yours").arg(given);
        return {};
    }
    // The resolved path, not the link, is handed on, since the cache would refuse the link.
    return target;
}

// The options of the command, and the one given any number of times,
// which Arguments would keep only the last of.
const QList<Arguments::Option> options = {
    { QStringLiteral("wav"), true },      { QStringLiteral("events"), true },  { QStringLiteral("png"), true },
    { QStringLiteral("size"), true },     { QStringLiteral("stats"), true },   { QStringLiteral("cache-dir"), true },
    { QStringLiteral("from"), true },     { QStringLiteral("to"), true },      { QStringLiteral("redact"), true },
    { QStringLiteral("redact-tone"), false }, { QStringLiteral("help"), false },
};
// Must also be in the list above: takeRepeated() looks there whether the option takes a value, and
// Arguments has to know the name to refuse it when the value is missing.
const QString repeated = QStringLiteral("redact");

// Takes every "--redact VALUE" and "--redact=VALUE" out of `arguments`,
// read as Arguments reads them; a "--redact" without its value stays for
// Arguments to refuse.
QStringList takeRepeated(QStringList* arguments)
{
    QStringList values;
    QStringList rest;
    for (qsizetype i = 0; i < arguments->size(); ++i) {
        const QString& a = arguments->at(i);
        if (a == u"--" || !a.startsWith(u"--")) {
            // After a bare "--" nothing is an option any more. The marker itself is kept, so that
            // Arguments stops at the same place.
            if (a == u"--") {
                rest += arguments->mid(i);
                break;
            }
            rest.append(a);
            continue;
        }
        // For "--redact=3-4" the sign is at index 8, so the name is the 6 characters from index 2,
        // "redact", and the value starts at index 9. Without a sign, -1 takes the name to the end
        // of the argument.
        const qsizetype equals = a.indexOf(u'=');
        const QString name = a.mid(2, equals < 0 ? -1 : equals - 2);
        const auto option = std::find_if(options.begin(), options.end(),
                                         [&](const Arguments::Option& o) { return o.name == name; });
        // Looked up for every option, not just the repeated one: in "--wav --redact" the second
        // word is the value of --wav and must not be read as an option of its own.
        const bool takesNext = option != options.end() && option->takesValue && equals < 0 && i + 1 < arguments->size();
        if (name == repeated && equals >= 0) {
            values.append(a.mid(equals + 1));
        } else if (name == repeated && takesNext) {
            values.append(arguments->at(++i));
        } else {
            rest.append(a);
            // The value moves along with its option, and the loop steps over it unread.
            if (takesNext)
                rest.append(arguments->at(++i));
        }
    }
    *arguments = rest;
    return values;
}

// A time as typed into the player's jump box, absolute only.
bool parseTime(const QString& text, double* seconds)
{
    // A relative entry has no position to count from here, so it is refused like a malformed one.
    // *seconds is set only on success.
    TimeText::Typed typed;
    if (!TimeText::parse(text, &typed) || typed.relative)
        return false;
    *seconds = typed.seconds;
    return true;
}

// For messages and the summary only: three decimals are coarser than a frame of 1/8000 s, so 12345
// frames read "1.543" and cannot be turned back exactly.
QString seconds(uint64_t frames)
{
    return QString::number(double(frames) / 8000.0, 'f', 3);
}

// The clip and the redactions of the command line, or empty with `why`.
std::optional<FrameEdit> frameEdit(const Arguments& args, const QStringList& redactions, QString* why)
{
    // Left as constructed it means the whole call; a bound that was not given keeps its default,
    // and exportRecording() later compares with the same default to tell whether there is a clip.
    FrameSpan clip;
    double from = 0.0;
    double to = 0.0;
    for (const char* bound : { "from", "to" }) {
        const QString name = QLatin1String(bound);
        if (!args.isSet(name))
            continue;
        double* at = name == u"from" ? &from : &to;
        if (!parseTime(args.value(name), at)) {
            *why = QStringLiteral("--%1 '%2' is not a time such as 1:02:03.5, 2:03 or 75.25").arg(name, args.value(name));
            return std::nullopt;
        }
    }
    if (args.isSet(QStringLiteral("from")))
        clip.begin = FrameEdit::clipFrame(from);
    if (args.isSet(QStringLiteral("to"))) {
        clip.end = FrameEdit::clipFrame(to);
        // Compared as frames, after rounding: --from 1 --to 1.00005 gives frame 8000 for both and
        // is refused as empty, although the typed times differ. Without --from the start is 0, so
        // --to 0 is refused as well.
        if (clip.end <= clip.begin) {
            const QString start = args.isSet(QStringLiteral("from")) ? args.value(QStringLiteral("from")) : QStringLiteral("0");
            *why = QStringLiteral("--to %1 is not after --from %2").arg(args.value(QStringLiteral("to")), start);
            return std::nullopt;
        }
    }
    std::vector<FrameSpan> spans;
    for (const QString& r : redactions) {
        // Exactly two parts are wanted: "3-4.5" splits into 3 and 4.5, while "3-4-5" gives three
        // parts and is refused.
        const QStringList bounds = r.split(u'-');
        double a = 0.0;
        double b = 0.0;
        if (bounds.size() != 2 || !parseTime(bounds[0], &a) || !parseTime(bounds[1], &b)) {
            *why = QStringLiteral("--redact '%1' is not FROM-TO, two times such as 3-4.5 or 1:02-1:05").arg(r);
            return std::nullopt;
        }
        // Rounds outward, unlike the clip, so that no part of a frame touched by the span stays
        // audible: 3-4.5 is frames 24000 up to 36000, and a start a little after 3 s still begins
        // at 24000.
        const FrameSpan span = FrameEdit::redactionFrames(a, b);
        if (span.end <= span.begin) {
            *why = QStringLiteral("--redact '%1' ends before it begins").arg(r);
            return std::nullopt;
        }
        spans.push_back(span);
    }
    const auto fill = args.isSet(QStringLiteral("redact-tone")) ? FrameEdit::Fill::Tone : FrameEdit::Fill::Silence;
    // A tone with nothing to cover would silently do nothing, which the user may take for a
    // redacted copy.
    if (fill == FrameEdit::Fill::Tone && spans.empty()) {
        *why = QStringLiteral("--redact-tone needs a --redact span");
        return std::nullopt;
    }
    return FrameEdit(clip, std::move(spans), fill);
}

bool writeStats(const RecordingExport& recording, const QString& url, const QString& path, QString* error)
{
    // Measures the recording itself and not the edited copy, so a clip or a redaction does not
    // change the numbers.
    QJsonObject json = measureCall(*recording.recording()).toJson();
    json.insert(QStringLiteral("url"), url);
    const QByteArray text = QJsonDocument(json).toJson();
    OutputFile file(path);
    // Each step runs only if the one before succeeded: a short write never reaches commit(), so no
    // incomplete file takes the final name. The message comes from the device when OutputFile has
    // none of its own.
    if (file.open() && file.device()->write(text) == text.size() && file.commit())
        return true;
    *error = file.errorString().isEmpty() ? file.device()->errorString() : file.errorString();
    return false;
}

} // namespace

// The order of the steps matters: checks, signal handler, application object, transfer, checks
// against the call's length, then the outputs. Each early return hands back the exit status.
int exportRecording(Invocation& call)
{
    Arguments args(options);
    const QString command = QStringLiteral("export");
    QStringList arguments = call.arguments;
    // Has to come before parse(), which would keep just the last --redact.
    const QStringList redactions = takeRepeated(&arguments);
    if (!args.parse(arguments))
        return console::usage(command, args.error());
    // Asked before the URL is required, so that --help works alone.
    if (args.isSet(QStringLiteral("help"))) {
        console::out(QString::fromUtf8(help));
        return console::ExitDone;
    }
    if (args.positional().isEmpty())
        return console::usage(command, QStringLiteral("which recording? URL is missing"));
    if (args.positional().size() > 1)
        return console::usage(command, QStringLiteral("one recording at a time, not %1").arg(args.positional().size()));
    QSize size(1200, 240);
    if (args.isSet(QStringLiteral("size")) && !parseSize(args.value(QStringLiteral("size")), &size)) {
        return console::usage(command, QStringLiteral("--size '%1' is not WIDTHxHEIGHT with sides from 1 to %2")
                                           .arg(args.value(QStringLiteral("size")), QString::number(largestSide)));
    }
    // An empty value, as in "--wav=", looks the same as an option not given to the code below,
    // which would skip the output without a word.
    for (const char* file : { "wav", "events", "png", "stats", "cache-dir" }) {
        if (args.isSet(QLatin1String(file)) && args.value(QLatin1String(file)).isEmpty())
            return console::usage(command, QStringLiteral("--%1 needs a file name").arg(QLatin1String(file)));
    }
    QString why;
    // Checks the form and order of the times; whether they lie within the call can be told only
    // after the transfer.
    const std::optional<FrameEdit> edit = frameEdit(args, redactions, &why);
    if (!edit)
        return console::usage(command, why);
    const QString given = args.positional().first();
    const QString url = Locations::recordingUrl(given);
    if (const QString clash = outputClash(url, args); !clash.isEmpty())
        return console::usage(command, clash);
    QString cacheDir;
    if (args.isSet(QStringLiteral("cache-dir"))) {
        QString why;
        cacheDir = cacheDirectory(args.value(QStringLiteral("cache-dir")), &why);
        if (cacheDir.isEmpty())
            return console::usage(command, why);
    }

    // Nothing is shown and nothing is played.
    console::headless();
    // A driver already chosen in the environment is left in place.
    if (qEnvironmentVariableIsEmpty("SDL_AUDIODRIVER"))
        qputenv("SDL_AUDIODRIVER", "dummy");
    // Must come before the TerminationSignals object below: its constructor attaches to the pipe
    // made here, and without a pipe it would deliver nothing. From here on, a second signal ends
    // the program at once.
    TerminationSignals::install();
    // Widgets only draw the picture; without one, a plain application
    // starts and ends sooner.
    std::unique_ptr<QCoreApplication> app;
    if (args.isSet(QStringLiteral("png")))
        app = std::make_unique<QApplication>(call.argc, call.argv);
    else
        app = std::make_unique<QCoreApplication>(call.argc, call.argv);
    // Its socket notifier needs the application object. Being declared after it, this object and
    // the export are also destroyed before it.
    TerminationSignals termination;

    RecordingExport recording;
    // Returning unwinds the export, whose outputs then remove what they
    // wrote under their temporary names.
    QObject::connect(&termination, &TerminationSignals::received, &recording, &RecordingExport::cancel);
    if (!cacheDir.isEmpty())
        recording.setCacheDir(cacheDir);
    // The settings go in before run(). An option not given yields an empty path, which stands for
    // no WAV.
    recording.setWavPath(args.value(QStringLiteral("wav")));
    recording.setEdit(*edit);
    recording.setPictureWanted(args.isSet(QStringLiteral("png")));
    // The measures cover the whole call, also when the edit keeps only a part of it.
    recording.setWholeLegsWanted(args.isSet(QStringLiteral("stats")));
    ProgressBar bar;
    QObject::connect(&recording, &RecordingExport::progress, [&bar](int percent, double decoded) {
        bar.update(percent, decoded);
    });
    // The result is not looked at until the signal check and the warnings are done: a cancelled
    // transfer should end with the signal's status, 130 or 143, and not as a failed one.
    const bool ok = recording.run(url);
    // Wiped before anything else is printed, or a warning would land on the bar's line.
    bar.finish();
    if (const int signal = TerminationSignals::first())
        return TerminationSignals::exitStatus(signal);
    // What was lost or left out is said whether or not the export succeeds.
    for (const QString& warning : recording.recording()->warnings())
        console::warn(given, warning);
    if (!ok)
        return console::fail(given, recording.errorString());
    // Known only now: where the call ends. A clip that begins there or
    // later holds nothing, and is refused before anything is put in place.
    const uint64_t callFrames = recording.callFrames();
    // Frames count from 0, so a call of 80000 frames ends with frame 79999, and --from 10 (frame
    // 80000) already holds nothing.
    if (edit->clip().begin >= callFrames) {
        return console::usage(command, QStringLiteral("--from %1 is not before the call's end at %2 s")
                                           .arg(args.value(QStringLiteral("from")), seconds(callFrames)));
    }
    // toTheEnd is a marker and not a position, so it must not be reported as past the end. A real
    // --to beyond the end still leaves something to write, hence a warning and no refusal.
    if (edit->clip().end != FrameSpan::toTheEnd && edit->clip().end > callFrames) {
        console::warn(given, QStringLiteral("--to %1 is past the call's end at %2 s; the clip ends there")
                                 .arg(args.value(QStringLiteral("to")), seconds(callFrames)));
    }
    // Redactions are in the call's times, so they compare with callFrames directly, whatever the
    // clip. One that begins past the end covers nothing, which may mean a mistyped time.
    for (const FrameSpan& r : edit->redactions()) {
        if (r.begin >= callFrames)
            console::warn(given, QStringLiteral("the redaction from %1 s is past the call's end at %2 s")
                                     .arg(seconds(r.begin), seconds(callFrames)));
    }

    QString error;
    struct Output {
        const char* option;
        std::function<bool(const QString&, QString*)> write;
    };
    // Written in this order. The lambdas refer to recording and size in this function, so the
    // table must not outlive it.
    const Output outputs[] = {
        { "wav", [&](const QString& path, QString* e) { return recording.writeWav(path, e); } },
        { "events", [&](const QString& path, QString* e) { return recording.writeEvents(path, e); } },
        { "png", [&](const QString& path, QString* e) { return recording.writePng(path, size, e); } },
        { "stats", [&](const QString& path, QString* e) { return writeStats(recording, given, path, e); } },
    };
    for (const Output& o : outputs) {
        // Writing runs no event loop: a signal that came meanwhile shows
        // only here, and leaves the outputs already in place complete.
        if (const int signal = TerminationSignals::first())
            return TerminationSignals::exitStatus(signal);
        const QString path = args.value(QLatin1String(o.option));
        // The first failure ends the export; outputs written before it stay in place, and those
        // after it are not begun.
        if (!path.isEmpty() && !o.write(path, &error))
            return console::fail(path, error);
    }
    // Catches a signal that came during the last output. All files are complete then, but the
    // status still reports the signal, and no summary is printed.
    if (const int signal = TerminationSignals::first())
        return TerminationSignals::exitStatus(signal);

    const int legs = int(recording.legs().size());
    const int events = recording.eventCount();
    // Compares frames and not options: --from 0 alone changes nothing, and the summary then reads
    // as for the whole call.
    const bool clipped = edit->clip() != FrameSpan {};
    // One arg() for all: a "%" and a digit in the name stays text.
    QString summary = QStringLiteral("%1: %2 %3, %4 s, %5 %6")
                          .arg(given, QString::number(legs), legs == 1 ? QStringLiteral("leg") : QStringLiteral("legs"),
                               clipped ? seconds(recording.clipFrames()) : QString::number(recording.duration(), 'f', 3),
                               QString::number(events), events == 1 ? QStringLiteral("event") : QStringLiteral("events"));
    if (clipped) {
        // A --to past the end is cut here as in the outputs: --to 12 on a call of 10 s prints an
        // end of 10.000.
        const uint64_t end = std::min(edit->clip().end, callFrames);
        summary += QStringLiteral(", clip %1-%2 of %3 s")
                       .arg(seconds(edit->clip().begin), seconds(end), QString::number(recording.duration(), 'f', 3));
    }
    // The spans redacted in what was written, in the call's times.
    const std::vector<FrameSpan> redacted = edit->writtenRedactions(callFrames);
    if (!redacted.empty()) {
        QStringList spans;
        // Written spans count from the clip's start, so its first frame is added back. With --from
        // 2 and --redact 3-4 the span is frames 8000 to 16000 of the clip; adding 16000 gives
        // 24000 to 32000, printed as 3.000-4.000.
        for (const FrameSpan& r : redacted)
            spans.append(seconds(edit->clip().begin + r.begin) + u'-' + seconds(edit->clip().begin + r.end));
        const qsizetype n = spans.size();
        summary += QStringLiteral(", %1 %2 redacted (%3)")
                       .arg(QString::number(n), n == 1 ? QStringLiteral("span") : QStringLiteral("spans"),
                            spans.join(QStringLiteral(", ")));
    }
    // Reached only when every requested output is in place, so a script can take this line as the
    // sign of a finished export.
    console::out(summary + u'\n');
    return console::ExitDone;
}

} // namespace commands
