/*
 * Fetches and decodes each recording named on the command line, has its speech recognised and
 * writes the transcripts as JSON, WebVTT or both. Recordings are handled one after another by a
 * single recogniser, while a local event loop waits for each outcome. The results are gathered in
 * memory and output starts after the last of them, so a failure or a termination signal on the way
 * returns before any transcript is written. After each of the two long steps a signal is looked
 * for before other errors, so that it decides the exit status.
 */
#include "app/Commands.h"
#include "app/console/Arguments.h"
#include "app/console/Console.h"
#include "app/console/Locations.h"
#include "app/console/ProgressBar.h"
#include "app/console/TerminationSignals.h"
#include "app/export/OutputFile.h"
#include "app/export/RecordingExport.h"
#include "recording/Recording.h"
#include "recording/Transcript.h"
#include "speech/LocalRecogniser.h"
#include "speech/WebVtt.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <vector>

namespace commands {

namespace {

constexpr char help[] = R"(Usage: sonatrix transcribe URL... [--json FILE] [--vtt FILE] [--cache-dir DIR]

Downloads and decodes each recording the way the player does, recognises
the words of each leg (pocketsphinx, US English, on one core) and writes
them:

  --json FILE       the words with their times in seconds and the
                    recogniser's confidence, per leg:
                    {"legs":[{"leg":0,"words":[{"word":"cancel",
                      "start":12.34,"end":12.71,"confidence":0.93}]}]}
                    and, in each leg's "alternatives", the words the
                    recogniser also found likely where it heard others,
                    which a search of the words finds too; each word
                    and alternative holds its "phones" in the model's
                    dictionary, for a search by sound
                    (several recordings: {"recordings":[{"url":URL,
                    "legs":[...]}, ...]})
  --vtt FILE        WebVTT subtitles, a cue a phrase, the leg as the voice
                    (<v call>, <v call2>); several recordings follow one
                    another, each after a NOTE with its URL
  --cache-dir DIR   keep a copy of a downloaded recording in DIR, and read
                    it from there the next time

Without --json or --vtt the JSON goes to standard output. A file is written
only once every recording is transcribed, complete or not at all.

Recognition takes about a quarter of each leg's length on clear speech,
twice that in noise. It needs Debian's packages libpocketsphinx-dev (at
build time) and pocketsphinx-en-us (the model).

SIGINT (Ctrl-C) or SIGTERM cancels; nothing is written.

Exit status: 0 when written, 1 when a transfer or the recognition failed,
2 on a usage error, 130 on SIGINT and 143 on SIGTERM.
)";

// "recognising [#####.....]  42%" on standard error, a terminal's only,
// redrawn at most ten times a second.
class RecognitionBar {
public:
    void update(double share)
    {
        // m_drawn is tested first because the timer is not started before the first drawing, and
        // its elapsed time means nothing until then.
        if (!console::errorIsTerminal() || (m_drawn && m_since.elapsed() < 100))
            return;
        constexpr int width = 30;
        // A share of 0.5 gives 15 marks and 15 dots. The clamp keeps both counts from going
        // negative should a share fall outside 0 to 1.
        const int filled = std::clamp(int(share * width), 0, width);
        console::err(QStringLiteral("\r\033[Krecognising [%1%2] %3%")
                         .arg(QString(filled, u'#'), QString(width - filled, u'.'))
                         .arg(int(share * 100), 3));
        m_drawn = true;
        m_since.start();
    }
    void finish()
    {
        if (m_drawn)
            console::err(QStringLiteral("\r\033[K"));
        m_drawn = false;
    }

private:
    bool m_drawn = false;
    QElapsedTimer m_since;
};

// What one recording leaves for the output: url is the argument as typed, not the resolved
// address, and duration is in seconds.
struct Transcribed {
    QString url;
    Transcript transcript;
    double duration = 0;
};

// One recording gives the transcript's own object, without its URL; two or more go into a
// "recordings" array in command-line order, each with its "url" added.
QByteArray jsonOf(const std::vector<Transcribed>& done)
{
    if (done.size() == 1)
        return done.front().transcript.toJson() + '\n';
    QJsonArray recordings;
    for (const Transcribed& t : done) {
        QJsonObject object = QJsonDocument::fromJson(t.transcript.toJson()).object();
        object.insert(QStringLiteral("url"), t.url);
        recordings.append(object);
    }
    return QJsonDocument(QJsonObject { { QStringLiteral("recordings"), recordings } }).toJson(QJsonDocument::Compact)
        + '\n';
}

QByteArray vttOf(const std::vector<Transcribed>& done)
{
    if (done.size() == 1)
        return WebVtt::document(done.front().transcript);
    // The header may stand just once in a WebVTT file, so several recordings share this one and
    // add only their cues; a single recording takes the whole document, header included, from
    // WebVtt.
    QByteArray out = QByteArrayLiteral("WEBVTT\n\n");
    for (const Transcribed& t : done) {
        // A NOTE ends at a blank line and may not hold "-->".
        QString url = t.url;
        url.replace(QLatin1String("-->"), QLatin1String("- ->")).replace(u'\n', u' ');
        out += QStringLiteral("NOTE %1\n\n").arg(url).toUtf8();
        out += WebVtt::cues(t.transcript);
    }
    return out;
}

bool writeFile(const QString& path, const QByteArray& data, QString* error)
{
    OutputFile file(path);
    // The steps stop at the first that fails, so commit() is reached only after every byte has
    // been accepted; a short write counts as a failure. *error is set on failure alone.
    if (!file.open() || file.device()->write(data) != data.size() || !file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}

} // namespace

int transcribe(Invocation& call)
{
    Arguments args({ { QStringLiteral("json"), true },
                     { QStringLiteral("vtt"), true },
                     { QStringLiteral("cache-dir"), true },
                     { QStringLiteral("help"), false } });
    const QString command = QStringLiteral("transcribe");
    if (!args.parse(call.arguments))
        return console::usage(command, args.error());
    if (args.isSet(QStringLiteral("help"))) {
        console::out(QString::fromUtf8(help));
        return console::ExitDone;
    }
    if (args.positional().isEmpty())
        return console::usage(command, QStringLiteral("which recording? URL is missing"));
    // Refused up front: an empty file name would otherwise come to light only when everything has
    // been transcribed.
    for (const char* file : { "json", "vtt", "cache-dir" }) {
        if (args.isSet(QLatin1String(file)) && args.value(QLatin1String(file)).isEmpty())
            return console::usage(command, QStringLiteral("--%1 needs a file name").arg(QLatin1String(file)));
    }

    console::headless();
    // SDL reads this when its audio is initialised, so it is set before a recording is opened. A
    // driver the user has chosen is left alone; an empty variable counts as unset.
    if (qEnvironmentVariableIsEmpty("SDL_AUDIODRIVER"))
        qputenv("SDL_AUDIODRIVER", "dummy");
    TerminationSignals::install();
    QCoreApplication app(call.argc, call.argv);
    TerminationSignals termination;

    LocalRecogniser recogniser;
    QString why;
    // Before anything is downloaded: without the model there is no point.
    if (!recogniser.isAvailable(&why))
        return console::fail(command, why);

    // Each round of the loop either adds one entry here or leaves the function, so the list is not
    // empty once the output starts.
    std::vector<Transcribed> done;
    for (const QString& given : args.positional()) {
        RecordingExport recording;
        QObject::connect(&termination, &TerminationSignals::received, &recording, &RecordingExport::cancel);
        if (args.isSet(QStringLiteral("cache-dir")))
            recording.setCacheDir(args.value(QStringLiteral("cache-dir")));
        ProgressBar bar;
        QObject::connect(&recording, &RecordingExport::progress,
                         [&bar](int percent, double decoded) { bar.update(percent, decoded); });
        const bool ok = recording.run(Locations::recordingUrl(given));
        bar.finish();
        // Looked at before ok, so that Ctrl-C ends with its own exit status rather than being
        // reported as a failed transfer.
        if (const int signal = TerminationSignals::first())
            return TerminationSignals::exitStatus(signal);
        // Printed before ok is judged, so that the warnings of a recording that failed are shown
        // too.
        for (const QString& warning : recording.recording()->warnings())
            console::err(QStringLiteral("sonatrix: %1: warning: %2\n").arg(given, warning));
        if (!ok)
            return console::fail(given, recording.errorString());

        Transcribed result { given, {}, recording.duration() };
        QString error;
        RecognitionBar recognitionBar;
        // Context of the connections made to the recogniser below, which outlives this round: they
        // are cut when the loop is destroyed. Declared after result, error and recognitionBar, it
        // goes before them, so no lambda is left holding a dead reference.
        QEventLoop loop;
        auto cancel = QObject::connect(&termination, &TerminationSignals::received, &recogniser,
                                       &LocalRecogniser::cancel);
        QObject::connect(&recogniser, &LocalRecogniser::progress, &loop,
                         [&recognitionBar](double share) { recognitionBar.update(share); });
        QObject::connect(&recogniser, &LocalRecogniser::finished, &loop, [&](const Transcript& transcript) {
            result.transcript = transcript;
            loop.quit();
        });
        QObject::connect(&recogniser, &LocalRecogniser::failed, &loop, [&](const QString& text) {
            error = text;
            loop.quit();
        });
        // Each of the three outcomes has to quit the loop, or exec() would not return.
        QObject::connect(&recogniser, &LocalRecogniser::cancelled, &loop, &QEventLoop::quit);
        // The outcome must be signalled after exec() has begun: a quit() sent to a loop that is
        // not yet running is lost.
        recogniser.start(recording.recording());
        loop.exec();
        // Both ends of this connection outlive the round. Left in place, the third recording would
        // have three of them, and one signal would call cancel() three times.
        QObject::disconnect(cancel);
        recognitionBar.finish();
        if (const int signal = TerminationSignals::first())
            return TerminationSignals::exitStatus(signal);
        if (!error.isEmpty())
            return console::fail(given, error);
        done.push_back(std::move(result));
    }

    QString error;
    const bool toFiles = args.isSet(QStringLiteral("json")) || args.isSet(QStringLiteral("vtt"));
    // Standard output carries either the JSON alone or, when files are written, the summary lines,
    // so the JSON can be piped straight into a parser.
    if (!toFiles) {
        const QByteArray json = jsonOf(done);
        console::output()->write(json);
        return console::ExitDone;
    }
    if (args.isSet(QStringLiteral("json")) && !writeFile(args.value(QStringLiteral("json")), jsonOf(done), &error))
        return console::fail(args.value(QStringLiteral("json")), error);
    if (args.isSet(QStringLiteral("vtt")) && !writeFile(args.value(QStringLiteral("vtt")), vttOf(done), &error))
        return console::fail(args.value(QStringLiteral("vtt")), error);
    for (const Transcribed& t : done) {
        const int words = t.transcript.wordCount();
        console::out(QStringLiteral("%1: %2 s, %3 %4\n")
                         .arg(t.url)
                         .arg(t.duration, 0, 'f', 3)
                         .arg(words)
                         .arg(words == 1 ? QStringLiteral("word") : QStringLiteral("words")));
    }
    return console::ExitDone;
}

} // namespace commands
