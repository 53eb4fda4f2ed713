/*
 * Measures calls and writes their figures, either one call in this process or many through child
 * processes. stats() checks the options, picks the mode and sets up the application object;
 * measureOne() downloads, decodes and writes. measureMany() runs this same command once for each
 * call with --single, which leads the child to measureOne(), and the two sides meet only in the
 * JSON and CSV files the child leaves. The parent then reads those files back to build the
 * summary. In both modes a termination signal decides the exit status before other failures are
 * looked at.
 */
#include "app/Commands.h"
#include "app/batch/BatchInputs.h"
#include "app/batch/BatchRun.h"
#include "app/console/Arguments.h"
#include "app/console/Console.h"
#include "app/console/Locations.h"
#include "app/console/ProgressBar.h"
#include "app/console/TerminationSignals.h"
#include "app/export/RecordingExport.h"
#include "app/stats/CallStats.h"
#include "recording/CallMeasures.h"
#include "recording/Recording.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QThread>

#include <memory>
#include <optional>

namespace commands {

namespace {

constexpr char help[] = R"(Usage: sonatrix stats URL... [--json FILE] [--csv FILE] [--cache-dir DIR]
       sonatrix stats [URL...] [--list FILE] --out-dir DIR [--jobs N]
                      [--resume] [--shard K/N] [--json FILE] [--csv FILE]

Downloads and decodes calls the way the player does and measures them:
for each leg its talk spans, talk time and share, the interruptions it
made and its loudness; for the call the silences (no leg talking) of 5 s
or more, the overtalk (both legs talking) of 300 ms or more and which leg
started it, and the hold time between "Hold" and "Resume" events. Times
are in seconds to the millisecond.

  --json FILE       every figure and every span as JSON: one document for
                    one call, one line a call for several
  --csv FILE        the figures as CSV: a header, then one row a call; a
                    call that failed has its reason in the "error" column
  --cache-dir DIR   keep a copy of a downloaded recording in DIR, and read
                    it from there the next time

With one URL and neither file named, the JSON goes to standard output.

Many calls (several URLs, --list or --out-dir): each call is measured by a
process of its own, side by side, and a call that fails does not stop the
others (one line on standard error says why).

  --list FILE       one URL a line ("-": standard input); blank lines and
                    lines starting with # are skipped
  --out-dir DIR     each call's NAME.json and NAME.csv, NAME from the last
                    part of its URL (made safe and unique), and the summary
                    DIR/stats.csv (DIR/stats-K-of-N.csv for a shard) unless
                    --csv names another
  --jobs N          calls measured at once (default: the cores)
  --resume          skip the calls whose outputs in DIR are complete
  --shard K/N       measure only every Nth entry of the list, starting
                    from the Kth (1 <= K <= N): N processes, on as many
                    machines, share one list

Exit status: 0 when every call was measured, 1 when one failed (the others
are written), 2 on a usage error, 130 on SIGINT and 143 on SIGTERM.
)";

// Both the name shown in messages and the first argument of each child, so it must stay the word
// that leads to stats().
const QString command = QStringLiteral("stats");

QByteArray csvText(const QStringList& rows)
{
    // The rows come in already joined and quoted; this only puts the header above them and ends
    // the last line with a newline, which rowIn() relies on to find and trim a row.
    QList<QString> header = CallStats::csvHeader();
    QStringList lines { header.join(u',') };
    lines += rows;
    return (lines.join(u'\n') + u'\n').toUtf8();
}

// One call in this process.
int measureOne(const Arguments& args)
{
    TerminationSignals termination;
    const QString given = args.positional().first();
    RecordingExport recording;
    // Connected before run(), so that a signal during the download or decoding cancels it instead
    // of being noticed only at the end.
    QObject::connect(&termination, &TerminationSignals::received, &recording, &RecordingExport::cancel);
    if (args.isSet(QStringLiteral("cache-dir")))
        recording.setCacheDir(args.value(QStringLiteral("cache-dir")));
    ProgressBar bar;
    QObject::connect(&recording, &RecordingExport::progress, [&bar](int percent, double decoded) {
        bar.update(percent, decoded);
    });
    const bool ok = recording.run(Locations::recordingUrl(given));
    bar.finish();
    // Asked before ok is, since a run cancelled by a signal must end with the signal's status and
    // not as a failed recording.
    if (const int signal = TerminationSignals::first())
        return TerminationSignals::exitStatus(signal);
    // Warnings are printed for a failed run too, ahead of its error.
    for (const QString& warning : recording.recording()->warnings())
        console::err(QStringLiteral("sonatrix: %1: warning: %2\n").arg(given, warning));
    if (!ok)
        return console::fail(given, recording.errorString());

    const CallMeasures measures = measureCall(*recording.recording());
    const QJsonObject json = CallStats::json(given, measures);
    const QString jsonPath = args.value(QStringLiteral("json"));
    const QString csvPath = args.value(QStringLiteral("csv"));
    QString error;
    // An empty path means the option was not given, as stats() refuses one given without a name.
    // The JSON is written first, so a failure here leaves no new CSV.
    if (!jsonPath.isEmpty() && !CallStats::writeFile(jsonPath, QJsonDocument(json).toJson(QJsonDocument::Indented), &error))
        return console::fail(jsonPath, error);
    if (!csvPath.isEmpty() && !CallStats::writeFile(csvPath, csvText({ CallStats::csvRow(given, measures) }), &error))
        return console::fail(csvPath, error);
    if (jsonPath.isEmpty() && csvPath.isEmpty())
        console::out(QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Indented)));
    // A signal that came while measuring or writing still sets the exit status, though the outputs
    // are already in place.
    if (const int signal = TerminationSignals::first())
        return TerminationSignals::exitStatus(signal);
    return console::ExitDone;
}

// The duration a call's JSON gives, for the progress bar.
double durationIn(const QString& jsonPath)
{
    // A file that cannot be opened or parsed counts as 0, which affects only the progress shown,
    // not the result of the call.
    QFile f(jsonPath);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    return QJsonDocument::fromJson(f.readAll()).object().value(QStringLiteral("duration")).toDouble();
}

// The CSV row a call's own CSV holds (after its header).
std::optional<QString> rowIn(const QString& csvPath)
{
    QFile f(csvPath);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    QString text = QString::fromUtf8(f.readAll());
    const qsizetype newline = text.indexOf(u'\n');
    if (newline < 0)
        return std::nullopt;
    // Everything after the header is kept, not just the next line, so that a line break inside a
    // field would not cut the row short. From "header\nrow\n" this leaves "row".
    text.remove(0, newline + 1);
    while (text.endsWith(u'\n'))
        text.chop(1);
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

// Many calls, each in a child process.
int measureMany(const Arguments& args, BatchInputs& inputs)
{
    TerminationSignals termination;
    const QList<BatchInputs::Item> items = inputs.selected();

    // Without --out-dir the children write into a temporary directory. It is removed when this
    // pointer goes out of scope, so their files must be read before the function returns.
    std::unique_ptr<QTemporaryDir> scratch;
    QString outDir = args.value(QStringLiteral("out-dir"));
    if (outDir.isEmpty()) {
        scratch = std::make_unique<QTemporaryDir>();
        if (!scratch->isValid())
            return console::fail(QStringLiteral("temporary directory"), scratch->errorString());
        outDir = scratch->path();
    } else if (!QDir().mkpath(outDir)) {
        return console::fail(outDir, QStringLiteral("cannot make the directory"));
    }
    const QDir dir(outDir);
    QString summaryPath = args.value(QStringLiteral("csv"));
    // With a temporary directory and no --csv the path stays empty and no summary is written;
    // stats() has made sure that --json was given in that case.
    if (summaryPath.isEmpty() && !scratch) {
        // The shard text is split at its slash, which a file name cannot hold: "2/5" gives
        // stats-2-of-5.csv. Shards that share a directory thus do not overwrite each other's
        // summary.
        summaryPath = dir.filePath(inputs.sharded() ? QStringLiteral("stats-%1-of-%2.csv")
                                                          .arg(inputs.shardText().section(u'/', 0, 0),
                                                               inputs.shardText().section(u'/', 1, 1))
                                                    : QStringLiteral("stats.csv"));
    }

    QList<BatchRun::Task> tasks;
    for (const BatchInputs::Item& item : items) {
        const QString json = dir.filePath(item.name + QStringLiteral(".json"));
        const QString csv = dir.filePath(item.name + QStringLiteral(".csv"));
        // --single keeps the child from starting a batch of its own. It gets both output files
        // even when the user asked for one format, because the summary is built from the CSV and
        // the progress from the JSON.
        QStringList arguments { command, QStringLiteral("--single"), QStringLiteral("--json"), json,
                                QStringLiteral("--csv"), csv };
        if (args.isSet(QStringLiteral("cache-dir")))
            arguments << QStringLiteral("--cache-dir") << args.value(QStringLiteral("cache-dir"));
        // The input goes last, behind "--", so that it is taken as a positional argument even if
        // it begins with a dash.
        arguments << QStringLiteral("--") << item.input;
        // The order of the outputs matters: the code below reads the JSON as outputs[0] and the
        // CSV as outputs[1].
        tasks.append({ item.input, arguments, { json, csv } });
    }

    BatchRun batch;
    // The number was checked in stats() to be from 1 to 1024, so toInt() needs no test here.
    batch.setJobs(args.isSet(QStringLiteral("jobs")) ? args.value(QStringLiteral("jobs")).toInt()
                                                     : QThread::idealThreadCount());
    batch.setResume(args.isSet(QStringLiteral("resume")));
    QObject::connect(&termination, &TerminationSignals::received, &batch, &BatchRun::cancel);
    // One slot for each task, under the same index; an empty slot means that the call has not
    // failed.
    QList<std::optional<QString>> failures(tasks.size());
    const bool finished = batch.run(tasks, [&](int task, BatchRun::Result result, const QString& reason) {
        // A skipped call counts as measured: its files from an earlier run supply the duration
        // here and the row below.
        if (result == BatchRun::Result::Done || result == BatchRun::Result::Skipped)
            batch.addDecoded(durationIn(tasks[task].outputs[0]));
        else
            failures[task] = reason;
    });
    // An interrupted batch ends here with the signal's status and writes neither the summary nor
    // the joint JSON; files that children have finished stay in --out-dir for --resume.
    if (const int signal = TerminationSignals::first())
        return TerminationSignals::exitStatus(signal);
    if (!finished)
        return console::fail(command, QStringLiteral("cancelled"));

    QStringList rows;
    QByteArray jsonLines;
    int failed = 0;
    // Goes by task index and not by the order in which the children ended, so the summary follows
    // the order of the inputs.
    for (qsizetype i = 0; i < tasks.size(); ++i) {
        const QString& url = tasks[i].label;
        std::optional<QString> row;
        if (!failures[i]) {
            // A child that reported success but left no readable row is turned into a failure, so
            // the call still gets a line in the summary and counts in the exit status.
            row = rowIn(tasks[i].outputs[1]);
            if (!row)
                failures[i] = QStringLiteral("its CSV row cannot be read");
        }
        if (failures[i]) {
            ++failed;
            rows.append(CallStats::failedRow(url, *failures[i]));
            continue;
        }
        rows.append(*row);
        // Failed calls were passed over above and have no line here. The child's indented document
        // is parsed and printed compactly, since each call must take exactly one line.
        if (args.isSet(QStringLiteral("json"))) {
            QFile f(tasks[i].outputs[0]);
            if (f.open(QIODevice::ReadOnly))
                jsonLines += QJsonDocument::fromJson(f.readAll()).toJson(QJsonDocument::Compact) + '\n';
        }
    }
    QString error;
    if (!summaryPath.isEmpty() && !CallStats::writeFile(summaryPath, csvText(rows), &error))
        return console::fail(summaryPath, error);
    const QString jsonPath = args.value(QStringLiteral("json"));
    if (!jsonPath.isEmpty() && !CallStats::writeFile(jsonPath, jsonLines, &error))
        return console::fail(jsonPath, error);
    // With 10 tasks of which 2 failed this prints "10 calls: 8 measured, 2 failed", and the status
    // is ExitFailed although the summary was written.
    console::out(QStringLiteral("%1 %2: %3 measured, %4 failed\n")
                     .arg(tasks.size())
                     .arg(tasks.size() == 1 ? QStringLiteral("call") : QStringLiteral("calls"))
                     .arg(tasks.size() - failed)
                     .arg(failed));
    return failed > 0 ? console::ExitFailed : console::ExitDone;
}

} // namespace

int stats(Invocation& call)
{
    // The flag beside each name tells whether the option takes a value.
    Arguments args({ { QStringLiteral("json"), true },
                     { QStringLiteral("csv"), true },
                     { QStringLiteral("cache-dir"), true },
                     { QStringLiteral("list"), true },
                     { QStringLiteral("out-dir"), true },
                     { QStringLiteral("jobs"), true },
                     { QStringLiteral("shard"), true },
                     { QStringLiteral("resume"), false },
                     // One call of a batch, run by the batch's own process.
                     { QStringLiteral("single"), false },
                     { QStringLiteral("help"), false } });
    if (!args.parse(call.arguments))
        return console::usage(command, args.error());
    // Answered before the checks below, so that --help works without a URL and beside options that
    // would be refused.
    if (args.isSet(QStringLiteral("help"))) {
        console::out(QString::fromUtf8(help));
        return console::ExitDone;
    }
    // An empty name is refused here because the code further on takes an empty value to mean that
    // the option was not given.
    for (const char* file : { "json", "csv", "cache-dir", "list", "out-dir" }) {
        if (args.isSet(QLatin1String(file)) && args.value(QLatin1String(file)).isEmpty())
            return console::usage(command, QStringLiteral("--%1 needs a file name").arg(QLatin1String(file)));
    }
    if (args.isSet(QStringLiteral("jobs"))) {
        bool number = false;
        const int jobs = args.value(QStringLiteral("jobs")).toInt(&number);
        if (!number || jobs < 1 || jobs > 1024)
            return console::usage(command, QStringLiteral("--jobs '%1' is not a number from 1 to 1024").arg(args.value(QStringLiteral("jobs"))));
    }
    const bool single = args.isSet(QStringLiteral("single"));
    // One URL with --json alone is measured in this process; the same URL with --out-dir becomes a
    // batch of one. --jobs by itself does not make a batch, and --single rules it out whatever
    // else is set.
    const bool many = !single
        && (args.positional().size() > 1 || args.isSet(QStringLiteral("list")) || args.isSet(QStringLiteral("out-dir"))
            || args.isSet(QStringLiteral("shard")) || args.isSet(QStringLiteral("resume")));
    if (single && args.positional().size() != 1)
        return console::usage(command, QStringLiteral("--single measures one recording"));
    if (!many && args.positional().isEmpty())
        return console::usage(command, QStringLiteral("which recording? URL is missing"));
    if (args.isSet(QStringLiteral("resume")) && !args.isSet(QStringLiteral("out-dir")))
        return console::usage(command, QStringLiteral("--resume needs --out-dir, where the outputs are"));
    // A batch prints only its counts on standard output, so without one of these options the
    // figures would be lost.
    if (many && !args.isSet(QStringLiteral("out-dir")) && !args.isSet(QStringLiteral("json")) && !args.isSet(QStringLiteral("csv")))
        return console::usage(command, QStringLiteral("several recordings need --out-dir, --json or --csv"));

    BatchInputs inputs;
    if (many) {
        // The shard is set before the inputs are read, so a malformed K/N is a usage error
        // whatever the list holds.
        if (args.isSet(QStringLiteral("shard")) && !inputs.setShard(args.value(QStringLiteral("shard"))))
            return console::usage(command, inputs.error());
        // The summary's own name is never a call's.
        if (!inputs.read(args.positional(), args.value(QStringLiteral("list")), { QStringLiteral("stats") }))
            return console::fail(args.value(QStringLiteral("list")), inputs.error());
        // This looks at all() and not at the selected() entries that measureMany() takes, so a
        // shard left without entries is not refused here.
        if (inputs.all().isEmpty())
            return console::usage(command, QStringLiteral("which recordings? the list is empty"));
    }

    console::headless();
    // SDL's dummy driver needs no sound device; a driver already named in the environment is left
    // as it is.
    if (qEnvironmentVariableIsEmpty("SDL_AUDIODRIVER"))
        qputenv("SDL_AUDIODRIVER", "dummy");
    TerminationSignals::install();
    // Made only once the arguments have passed, and before either mode runs, as the objects they
    // use for signals, downloads and child processes rely on it.
    QCoreApplication app(call.argc, call.argv);
    return many ? measureMany(args, inputs) : measureOne(args);
}

} // namespace commands
