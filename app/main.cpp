// sonatrix: plays, exports, measures and scripts recorded calls. See usage below.

#include "app/Commands.h"
#include "app/console/Console.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <cstdio>

namespace {

constexpr char usage[] = R"(Usage: sonatrix COMMAND [ARGUMENT...]

Plays, exports, measures and scripts recorded telephone calls.

Commands:
  play [--cache-dir DIR] [URL...]   open a player window (the bundled sample
                                    when no URL is given)
  export URL [--wav FILE] [--events FILE] [--png FILE] [--size WxH]
             [--cache-dir DIR]      decode a recording to files, no sound
  stats URL... [--json FILE] [--csv FILE] [--out-dir DIR] [--jobs N]
                                    measure calls: talk, silence, overtalk,
                                    hold and loudness, many side by side
  transcribe URL... [--json FILE] [--vtt FILE] [--cache-dir DIR]
                                    the words of each leg, recognised here
  idl [FILE]                        the control's interface definition
  register                          record the control in the registry file
  unregister                        remove it from there again
  script FILE.js [--timeout SECONDS] [--memory MB]
                                    drive the control from JavaScript

'sonatrix COMMAND --help' tells more about each command.

Environment:
  SONATRIX_LIBRARY   the control library to load instead of libsonatrix.so
  SONATRIX_DEBUG     when set, the player's diagnostic lines go to standard
                     error
  SONATRIX_CA_FILE   a PEM file of the CAs to trust for HTTPS instead of the
                     system's store

Exit status: 0 done, 1 failed (one line on standard error says why), 2 usage
error, 3 script timed out, 130 on SIGINT (Ctrl-C), 143 on SIGTERM.
)";

// The handler that was in place before ours. It still does the writing; messageHandler() only
// decides which messages reach it.
QtMessageHandler previousHandler = nullptr;

// The player's diagnostics (and Qt's own warnings) are for developers;
// they would break up progress bars and script output for everybody else.
void messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // Read once, at the first message, so a later change of the variable has no effect. Any text
    // that is not empty switches the output on, even SONATRIX_DEBUG=0.
    static const bool debug = !qEnvironmentVariableIsEmpty("SONATRIX_DEBUG");
    // Critical and fatal messages pass in any case: Qt aborts the program after a fatal one, and
    // its text would be the only explanation.
    if (debug || type == QtCriticalMsg || type == QtFatalMsg)
        previousHandler(type, context, message);
}

} // namespace

// Picks the command by its first argument and returns that command's exit status. No QApplication
// exists at this point; idl, register, unregister and script create theirs only after their own
// arguments have passed, so help and usage errors need no Qt platform.
int main(int argc, char** argv)
{
    console::divertDiagnostics();
    previousHandler = qInstallMessageHandler(messageHandler);

    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    if (arguments.isEmpty())
        return console::usage(QString(), QStringLiteral("which command?"));

    // Taken off the list, so that a command sees only what is its own: "export URL --wav a.wav"
    // leaves URL, --wav and a.wav.
    const QString name = arguments.takeFirst();
    if (name == u"--help" || name == u"-h" || name == u"help") {
        console::out(QString::fromUtf8(usage));
        return console::ExitDone;
    }
    if (name == u"--version") {
        // The compiler joins the adjacent literals, so SONATRIX_VERSION must be defined as a
        // quoted string.
        console::out(QStringLiteral("sonatrix " SONATRIX_VERSION "\n"));
        return console::ExitDone;
    }

    // Qt is shown the program name only. Otherwise QApplication would pick out options it knows,
    // such as -style, before or beside our own parsing. It is a variable because QApplication
    // takes argc by reference and needs it for as long as it lives, which main() outlasts.
    int qtArgc = 1;
    commands::Invocation call { qtArgc, argv, arguments };
    if (name == u"play")
        return commands::play(call);
    if (name == u"export")
        return commands::exportRecording(call);
    if (name == u"stats")
        return commands::stats(call);
    if (name == u"transcribe")
        return commands::transcribe(call);
    if (name == u"idl")
        return commands::idl(call);
    if (name == u"register")
        return commands::registerServer(call);
    if (name == u"unregister")
        return commands::unregisterServer(call);
    if (name == u"script")
        return commands::script(call);
    // Names are compared exactly, so "Play" ends up here as well.
    return console::usage(QString(), QStringLiteral("unknown command '%1'").arg(name));
}
