/*
 * Runs the sub-commands idl, register, unregister and script. Each settles its arguments before it
 * creates a QApplication, so help and usage errors need no control library. The first three load
 * the library and call one of its exports; script divides into a parent that waits and a child
 * that creates a control and runs the file with ScriptHost. In each, the ControlHost is declared
 * after the QApplication and so is destroyed first, which keeps the control's widget from
 * outliving the application object.
 */
#include "app/Arguments.h"
#include "app/Commands.h"
#include "app/Console.h"
#include "app/ControlHost.h"
#include "app/ControlSession.h"
#include "app/ScriptHost.h"
#include "app/ScriptSupervisor.h"
#include "control/com/Registry.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

namespace commands {

namespace {

constexpr char idlHelp[] = R"(Usage: sonatrix idl [FILE]

Writes the interface definition of the control: its dispatch interface
(properties and methods with their identifiers and types), its event
interface and its class, as the control library describes them. To
standard output without FILE (or with "-").
)";

constexpr char registerHelp[] = R"(Usage: sonatrix register

Records the control's class, its ProgID and its type library in the
per-user registry file, so that hosts can find the control by name.
'sonatrix unregister' removes the records again.
)";

constexpr char unregisterHelp[] = R"(Usage: sonatrix unregister

Removes what 'sonatrix register' recorded. Succeeds also when the control
was not registered.
)";

constexpr char scriptHelp[] = R"(Usage: sonatrix script FILE.js [--timeout SECONDS] [--memory MB]

Runs JavaScript against the control, as a web page's script drives it.

  player                 the control: its properties and methods under the
                         names of 'sonatrix idl' (letter case matters)
  player.on(event, fn)   calls fn with the event's arguments, for example
                         player.on("status", function (s) { print(s); })
  print(...)             writes its arguments as one line to standard output
  setTimeout(fn, ms)     calls fn later; clearTimeout(id) cancels that
  quit(code)             ends the run with that exit status

  --timeout SECONDS      end the run after this long (default 300; 0 for
                         no limit)
  --memory MB            end the run when the program holds this much more
                         memory than when the script began (default 512; 0
                         for no limit)

The script runs in a process of its own, so that whatever it does to the
script engine ends only the run, with one line on standard error.

Exit status: quit()'s code; 1 after an uncaught error, which is printed as
FILE:LINE: message, or when the script ran out of memory or broke the script
engine; 2 on a usage error; 3 when the time ran out; 130 on SIGINT (Ctrl-C)
and 143 on SIGTERM.
)";

// Digits only: toInt() also takes signs and blanks.
bool parseCount(const QString& text, int* value)
{
    // A number too large for int makes ok false, so after a true result *value lies between 0 and
    // INT_MAX. *value is overwritten on failure too, which is harmless here because the callers
    // then return with a usage error.
    bool ok = false;
    *value = text.toInt(&ok);
    return ok && *value >= 0 && !text.isEmpty() && text.front().isDigit();
}

// Handles the arguments of a command whose one option is --help. True means the command is over
// and *status holds its exit status; false leaves *status alone and tells the caller to carry on.
bool helpOnly(const QString& command, const QStringList& arguments, const char* help, int* status)
{
    Arguments args({ { QStringLiteral("help"), false } });
    if (!args.parse(arguments)) {
        *status = console::usage(command, args.error());
        return true;
    }
    if (args.isSet(QStringLiteral("help"))) {
        console::out(QString::fromUtf8(help));
        *status = console::ExitDone;
        return true;
    }
    if (!args.positional().isEmpty()) {
        *status = console::usage(command, QStringLiteral("unexpected argument '%1'").arg(args.positional().first()));
        return true;
    }
    return false;
}

// Must run before the QApplication is constructed, which reads the variable to choose its platform
// plugin. A platform already set in the environment is kept; otherwise "offscreen" lets the
// command run without a display.
void headless()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

// The common body of register and unregister, which differ in add, the command name and the help
// text. It loads the library but creates no control, since registration is done by exports of the
// library itself.
int registration(Invocation& call, const QString& command, const char* help, bool add)
{
    int status = console::ExitDone;
    if (helpOnly(command, call.arguments, help, &status))
        return status;
    headless();
    QApplication app(call.argc, call.argv);
    ControlHost host;
    if ((status = ControlSession::load(host, command)) != console::ExitDone)
        return status;
    const HRESULT hr = add ? host.registerServer() : host.unregisterServer();
    if (FAILED(hr))
        return console::fail(command, host.errorString());
    console::out(QStringLiteral("%1 %2 in %3\n")
                     .arg(add ? QStringLiteral("registered") : QStringLiteral("unregistered"), host.libraryPath(),
                          ax::Registry::defaultFilePath()));
    return console::ExitDone;
}

} // namespace

int idl(Invocation& call)
{
    const QString command = QStringLiteral("idl");
    Arguments args({ { QStringLiteral("help"), false } });
    if (!args.parse(call.arguments))
        return console::usage(command, args.error());
    if (args.isSet(QStringLiteral("help"))) {
        console::out(QString::fromUtf8(idlHelp));
        return console::ExitDone;
    }
    if (args.positional().size() > 1)
        return console::usage(command, QStringLiteral("one output file at most"));
    // value(0) gives an empty string when there is no positional argument, so a missing FILE and
    // "-" both lead to standard output.
    const QString file = args.positional().value(0);
    const bool toStandardOutput = file.isEmpty() || file == u"-";

    headless();
    QApplication app(call.argc, call.argv);
    ControlHost host;
    if (const int status = ControlSession::load(host, command); status != console::ExitDone)
        return status;

    // dumpIdl() takes a file name, so for standard output the text goes to a temporary file first
    // and is copied from there. The directory is removed when scratch goes out of scope, on the
    // error returns as well.
    QTemporaryDir scratch;
    const QString target = toStandardOutput ? scratch.filePath(QStringLiteral("sonatrix.idl")) : file;
    if (toStandardOutput && !scratch.isValid())
        return console::fail(command, QStringLiteral("no temporary directory: %1").arg(scratch.errorString()));
    if (FAILED(host.dumpIdl(target)))
        return console::fail(toStandardOutput ? command : file, host.errorString());
    if (toStandardOutput) {
        QFile written(target);
        if (!written.open(QIODevice::ReadOnly))
            return console::fail(command, written.errorString());
        console::out(QString::fromUtf8(written.readAll()));
    }
    return console::ExitDone;
}

int registerServer(Invocation& call)
{
    return registration(call, QStringLiteral("register"), registerHelp, true);
}

int unregisterServer(Invocation& call)
{
    return registration(call, QStringLiteral("unregister"), unregisterHelp, false);
}

int script(Invocation& call)
{
    const QString command = QStringLiteral("script");
    Arguments args({ { QStringLiteral("timeout"), true },
                     { QStringLiteral("memory"), true },
                     { QStringLiteral("help"), false } });
    if (!args.parse(call.arguments))
        return console::usage(command, args.error());
    if (args.isSet(QStringLiteral("help"))) {
        console::out(QString::fromUtf8(scriptHelp));
        return console::ExitDone;
    }
    if (args.positional().isEmpty())
        return console::usage(command, QStringLiteral("which script? FILE.js is missing"));
    if (args.positional().size() > 1)
        return console::usage(command, QStringLiteral("one script at a time"));
    // The default stands unless the option was given. isSet() is asked first because value() is
    // empty both for a missing option and for "--timeout="; the second is a usage error, the first
    // is not.
    int timeout = ScriptHost::DefaultTimeoutSeconds;
    const QString timeoutText = args.value(QStringLiteral("timeout"));
    if (args.isSet(QStringLiteral("timeout")) && !parseCount(timeoutText, &timeout))
        return console::usage(command, QStringLiteral("--timeout '%1' is not a number of seconds").arg(timeoutText));
    int memory = ScriptHost::DefaultMemoryMegabytes;
    const QString memoryText = args.value(QStringLiteral("memory"));
    if (args.isSet(QStringLiteral("memory")) && !parseCount(memoryText, &memory))
        return console::usage(command, QStringLiteral("--memory '%1' is not a number of megabytes").arg(memoryText));
    const QString file = args.positional().first();
    if (!QFile::exists(file))
        return console::fail(file, QStringLiteral("no such file"));

    // The division comes before the application object and the control library, so that the child
    // alone sets them up. The parent leaves through wait(), whose result becomes the exit status;
    // the child breaks out of the switch and goes on below.
    ScriptSupervisor supervisor(file, timeout, memory);
    switch (supervisor.start()) {
    case ScriptSupervisor::Role::Failed:
        return console::fail(command,
                             QStringLiteral("cannot start the script's process: %1").arg(supervisor.errorString()));
    case ScriptSupervisor::Role::Parent:
        return supervisor.wait();
    case ScriptSupervisor::Role::Child:
        break;
    }

    headless();
    QApplication app(call.argc, call.argv);
    ControlHost host;
    if (const int status = ControlSession::create(host, command); status != console::ExitDone)
        return status;
    ScriptHost runner(host);
    runner.setOutput(console::output());
    runner.setMemoryLimit(memory);
    runner.setStopDescriptor(supervisor.stopDescriptor());
    // These connections must exist before run(), or the supervisor would miss the start. The
    // lambdas hold supervisor by reference, which is valid because it is declared before runner
    // and so outlives it.
    QObject::connect(&runner, &ScriptHost::started, [&supervisor] { supervisor.reportStarted(); });
    QObject::connect(&runner, &ScriptHost::finished, [&supervisor](int status) { supervisor.reportFinished(status); });
    const int status = runner.run(file, timeout);
    // The control goes while runner, host and the application object all still exist; the
    // destructor of host then finds no control left and just drops the library.
    host.releaseControl();
    return status;
}

} // namespace commands
