/*
 * Runs the play command from its arguments to an exit status. Bad arguments, a request for help
 * and a missing display are dealt with before any GUI object exists. Then come the signal
 * handling, the application with its palette and names, the control host with its optional cache
 * folder, and last the window, whose event loop supplies the status. The order matters: later
 * steps rely on what earlier ones set up, and the window is gone before the control is released.
 */
#include "app/Commands.h"
#include "app/console/Arguments.h"
#include "app/console/Console.h"
#include "app/console/Locations.h"
#include "app/console/TerminationSignals.h"
#include "app/host/ControlHost.h"
#include "app/host/ControlSession.h"
#include "app/window/PlayerWindow.h"

#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QPalette>

namespace commands {

namespace {

constexpr char help[] = R"(Usage: sonatrix play [--cache-dir DIR] [URL...]

Opens the player window with the recordings given (local files, http:// or
https:// URLs) in its playlist, and plays the first one. Without a URL it
opens the bundled sample call.

  --cache-dir DIR   keep a copy of each downloaded recording in DIR, and
                    read it from there the next time

Keys: Space play/pause, S stop, Left 5 s back, Right 10 s forward (the
steps in Playback, Skip steps), Page Up and Page Down the previous and next
recording, + and - zoom, 0 fits the whole call, T goes to a time, N and P
the next and previous event (landing a second before it), Shift+R changes
the repeat mode, Ctrl+R resumes where the recording was left, F1 lists all
keys. They work wherever the focus is but in a text field being typed in;
Escape leaves it. Files dropped on the window are added and played; the
queue passes over recordings that cannot be played.

Listening: [ and ] slower and faster (0.5x to 3x, pitch kept), = normal
speed, K skip silence, V level the legs, L loop the selection (drag on the
waveform to select, or I and O at its start and end, Shift+Left and
Shift+Right to extend it), Shift+P play the selection, Escape clear it, R
3 s back. Ctrl+Up and Ctrl+Down the master volume, 1 and 2 mute a leg.

The window keeps its size, panels, speed, toggles, volumes and where each
recording was left in ~/.config/Sonatrix/sonatrix.conf.

SONATRIX_PALETTE=dark in the environment draws the window in dark colours.

SIGINT (Ctrl-C) and SIGTERM close the window and end the program as
quitting does, with exit status 130 and 143.
)";

// SONATRIX_PALETTE=dark: Fusion in dark colours, for a desktop without a
// dark theme of its own (and for looking at the window in one).
void applyPaletteChoice()
{
    // An exact match: an unset variable, or "Dark" with a capital, leaves the desktop's own style
    // and palette.
    if (qEnvironmentVariable("SONATRIX_PALETTE") != u"dark")
        return;
    QApplication::setStyle(QStringLiteral("Fusion"));
    QPalette p;
    const QColor window(0x2b, 0x2b, 0x2b), base(0x1e, 0x1e, 0x1e), text(0xe0, 0xe0, 0xe0), dim(0x80, 0x80, 0x80);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, window);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::ToolTipBase, base);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, dim);
    p.setColor(QPalette::Highlight, QColor(0x3d, 0x7a, 0xd6));
    p.setColor(QPalette::HighlightedText, Qt::white);
    // Setting a colour without a group, as above, sets it for all groups, so the disabled colours
    // have to come after or they would be overwritten. PaletteIcons::drawn() takes its disabled
    // ink from the ButtonText one.
    for (QPalette::ColorRole role : { QPalette::WindowText, QPalette::Text, QPalette::ButtonText })
        p.setColor(QPalette::Disabled, role, dim);
    QApplication::setPalette(p);
}

bool hasDisplay()
{
    // Tests the environment without connecting to anything. QT_QPA_PLATFORM counts too, since it
    // can name a platform that needs no display server, such as "offscreen".
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        || !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

} // namespace

int play(Invocation& call)
{
    const QString command = QStringLiteral("play");
    Arguments args({ { QStringLiteral("cache-dir"), true }, { QStringLiteral("help"), false } });
    if (!args.parse(call.arguments))
        return console::usage(command, args.error());
    if (args.isSet(QStringLiteral("help"))) {
        console::out(QString::fromUtf8(help));
        return console::ExitDone;
    }
    if (args.isSet(QStringLiteral("cache-dir")) && args.value(QStringLiteral("cache-dir")).isEmpty())
        return console::usage(command, QStringLiteral("--cache-dir needs a directory"));
    // QApplication ends the process itself when it cannot start a platform, so this check has to
    // precede it for the command to return its own message and status.
    if (!hasDisplay()) {
        return console::fail(command, QStringLiteral("no display ($DISPLAY and $WAYLAND_DISPLAY are empty); "
                                                     "'sonatrix export' works without one"));
    }

    // Before the control exists: its sound library would otherwise take
    // the two signals for itself and ignore them.
    TerminationSignals::install();
    // QApplication refers to argc and argv for as long as it lives, so their storage must outlast
    // it.
    QApplication app(call.argc, call.argv);
    applyPaletteChoice();
    TerminationSignals termination;
    // Windows are closed first, so that they get their close events as on an ordinary quit; exit()
    // then makes exec() return the signal's status, 130 for SIGINT and 143 for SIGTERM.
    QObject::connect(&termination, &TerminationSignals::received, &app, [](int signal) {
        QApplication::closeAllWindows();
        QCoreApplication::exit(TerminationSignals::exitStatus(signal));
    });
    QStringList recordings = args.positional();
    if (recordings.isEmpty()) {
        const QString sample = Locations::sampleRecording();
        if (sample.isEmpty())
            return console::fail(command, QStringLiteral("the bundled sample recording is not installed; give a URL"));
        recordings.append(sample);
    }
    // The settings (positions left, the window, the volumes) go to
    // Sonatrix/sonatrix.conf in the platform's folder for them.
    QApplication::setOrganizationName(QStringLiteral("Sonatrix"));
    // A default QSettings picks its file from these names when it is constructed, so they are set
    // before the host and the window are created.
    QApplication::setApplicationName(QStringLiteral("sonatrix"));
    QApplication::setApplicationDisplayName(QStringLiteral("Sonatrix"));
    QApplication::setApplicationVersion(QStringLiteral(SONATRIX_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("sonatrix"));
    // The second icon is the fallback for a theme without the first.
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("sonatrix"), QIcon::fromTheme(QStringLiteral("audio-x-generic"))));

    ControlHost host;
    if (const int status = ControlSession::create(host, command); status != console::ExitDone)
        return status;
    if (args.isSet(QStringLiteral("cache-dir"))) {
        // The control keeps cache copies only where its host allows.
        const QString dir = QFileInfo(args.value(QStringLiteral("cache-dir"))).absoluteFilePath();
        // Permission comes before the two properties that turn the cache on. The path was made
        // absolute first: "calls" given in /srv becomes /srv/calls, and a refusal is reported
        // under that full path.
        if (FAILED(host.allowCacheDirectory(dir)))
            return console::fail(dir, host.errorString());
        host.put(QStringLiteral("cacheDir"), dir);
        host.put(QStringLiteral("useCache"), true);
    }

    int status = console::ExitDone;
    {
        // The inner scope destroys the window, which was built on the host, before
        // releaseControl() runs; `status` is declared outside so that the loop's result survives
        // it.
        PlayerWindow window(host);
        window.show();
        window.addRecordings(recordings);
        status = app.exec();
    }
    host.releaseControl();
    return status;
}

} // namespace commands
