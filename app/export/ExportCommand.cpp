#include "app/Commands.h"
#include "app/console/Arguments.h"
#include "app/console/Console.h"
#include "app/console/Locations.h"
#include "app/console/ProgressBar.h"
#include "app/console/TerminationSignals.h"
#include "app/export/RecordingExport.h"
#include "recording/Recording.h"

#include <QApplication>
#include <QRegularExpression>
#include <QSize>

#include <functional>
#include <memory>

namespace commands {

namespace {

constexpr char help[] = R"(Usage: sonatrix export URL [--wav FILE] [--events FILE] [--png FILE]
                       [--size WxH] [--cache-dir DIR]

Downloads and decodes one recording the way the player does, without
playing it, and writes what it decoded:

  --wav FILE        the call as a WAV file, 8000 Hz, 16-bit: mono for a
                    one-leg call, stereo for two legs (first leg left,
                    second right, the shorter one padded with silence)
  --events FILE     the status events as JSON lines, in time order:
                    {"time": 1.5, "text": "Ringing"}
  --png FILE        the player's picture of the whole call
  --size WxH        size of the picture (default 1200x240)
  --cache-dir DIR   keep a copy of a downloaded recording in DIR, and read
                    it from there the next time

URL is a local file, an http:// or an https:// URL. A progress bar shows on
standard error while it downloads (when that is a terminal); the last line
on standard output sums the call up: legs, duration and events.

SIGINT (Ctrl-C) or SIGTERM cancels the transfer; the outputs not yet
written are not written, and no partial file is left behind.

Exit status: 0 when written, 1 when the transfer failed or the recording
holds no voice, 2 on a usage error, 130 on SIGINT and 143 on SIGTERM.
)";

constexpr int largestSide = 8192;

bool parseSize(const QString& text, QSize* size)
{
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

} // namespace

int exportRecording(Invocation& call)
{
    Arguments args({ { QStringLiteral("wav"), true },
                     { QStringLiteral("events"), true },
                     { QStringLiteral("png"), true },
                     { QStringLiteral("size"), true },
                     { QStringLiteral("cache-dir"), true },
                     { QStringLiteral("help"), false } });
    const QString command = QStringLiteral("export");
    if (!args.parse(call.arguments))
        return console::usage(command, args.error());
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
                                           .arg(args.value(QStringLiteral("size")))
                                           .arg(largestSide));
    }
    for (const char* file : { "wav", "events", "png", "cache-dir" }) {
        if (args.isSet(QLatin1String(file)) && args.value(QLatin1String(file)).isEmpty())
            return console::usage(command, QStringLiteral("--%1 needs a file name").arg(QLatin1String(file)));
    }

    // Nothing is shown and nothing is played.
    console::headless();
    if (qEnvironmentVariableIsEmpty("SDL_AUDIODRIVER"))
        qputenv("SDL_AUDIODRIVER", "dummy");
    TerminationSignals::install();
    // Widgets only draw the picture; without one, a plain application
    // starts and ends sooner.
    std::unique_ptr<QCoreApplication> app;
    if (args.isSet(QStringLiteral("png")))
        app = std::make_unique<QApplication>(call.argc, call.argv);
    else
        app = std::make_unique<QCoreApplication>(call.argc, call.argv);
    TerminationSignals termination;

    const QString given = args.positional().first();
    RecordingExport recording;
    // Returning unwinds the export, whose outputs then remove what they
    // wrote under their temporary names.
    QObject::connect(&termination, &TerminationSignals::received, &recording, &RecordingExport::cancel);
    if (args.isSet(QStringLiteral("cache-dir")))
        recording.setCacheDir(args.value(QStringLiteral("cache-dir")));
    recording.setWavPath(args.value(QStringLiteral("wav")));
    recording.setPictureWanted(args.isSet(QStringLiteral("png")));
    ProgressBar bar;
    QObject::connect(&recording, &RecordingExport::progress, [&bar](int percent, double decoded) {
        bar.update(percent, decoded);
    });
    const bool ok = recording.run(Locations::recordingUrl(given));
    bar.finish();
    if (const int signal = TerminationSignals::first())
        return TerminationSignals::exitStatus(signal);
    // What was lost or left out is said whether or not the export succeeds.
    for (const QString& warning : recording.recording()->warnings())
        console::err(QStringLiteral("sonatrix: %1: warning: %2\n").arg(given, warning));
    if (!ok)
        return console::fail(given, recording.errorString());

    QString error;
    struct Output {
        const char* option;
        std::function<bool(const QString&, QString*)> write;
    };
    const Output outputs[] = {
        { "wav", [&](const QString& path, QString* e) { return recording.writeWav(path, e); } },
        { "events", [&](const QString& path, QString* e) { return recording.writeEvents(path, e); } },
        { "png", [&](const QString& path, QString* e) { return recording.writePng(path, size, e); } },
    };
    for (const Output& o : outputs) {
        // Writing runs no event loop: a signal that came meanwhile shows
        // only here, and leaves the outputs already in place complete.
        if (const int signal = TerminationSignals::first())
            return TerminationSignals::exitStatus(signal);
        const QString path = args.value(QLatin1String(o.option));
        if (!path.isEmpty() && !o.write(path, &error))
            return console::fail(path, error);
    }
    if (const int signal = TerminationSignals::first())
        return TerminationSignals::exitStatus(signal);

    const int legs = int(recording.legs().size());
    const int events = recording.eventCount();
    console::out(QStringLiteral("%1: %2 %3, %4 s, %5 %6\n")
                     .arg(given)
                     .arg(legs)
                     .arg(legs == 1 ? QStringLiteral("leg") : QStringLiteral("legs"))
                     .arg(recording.duration(), 0, 'f', 3)
                     .arg(events)
                     .arg(events == 1 ? QStringLiteral("event") : QStringLiteral("events")));
    return console::ExitDone;
}

} // namespace commands
