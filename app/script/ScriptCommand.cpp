/*
 * Checks the command line, then splits into two processes: the parent waits for the run and
 * returns its status, while the child creates the control and runs the script. Mistakes in the
 * arguments are settled before the split, so they are reported once and cost no process. In the
 * child, ScriptHost's started and finished signals are passed to the supervisor, and the
 * supervisor's stop descriptor is given to ScriptHost.
 */
#include "app/Commands.h"
#include "app/console/Arguments.h"
#include "app/console/Console.h"
#include "app/host/ControlHost.h"
#include "app/host/ControlSession.h"
#include "app/script/ScriptHost.h"
#include "app/script/ScriptSupervisor.h"

#include <QApplication>
#include <QFile>

namespace commands {

namespace {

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
    bool ok = false;
    *value = text.toInt(&ok);
    // "+5" and "-0" get through toInt() and the range test, and only the look at the first
    // character refuses them. An empty text has to be ruled out before front(), which needs a
    // character to return. A number too large for int already fails in toInt().
    return ok && *value >= 0 && !text.isEmpty() && text.front().isDigit();
}

} // namespace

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
    // The default stays when the option is absent, since parseCount() then does not run. An
    // explicit 0 is accepted and means no limit; the same holds for the memory below.
    int timeout = ScriptHost::DefaultTimeoutSeconds;
    const QString timeoutText = args.value(QStringLiteral("timeout"));
    if (args.isSet(QStringLiteral("timeout")) && !parseCount(timeoutText, &timeout))
        return console::usage(command, QStringLiteral("--timeout '%1' is not a number of seconds").arg(timeoutText));
    int memory = ScriptHost::DefaultMemoryMegabytes;
    const QString memoryText = args.value(QStringLiteral("memory"));
    if (args.isSet(QStringLiteral("memory")) && !parseCount(memoryText, &memory))
        return console::usage(command, QStringLiteral("--memory '%1' is not a number of megabytes").arg(memoryText));
    const QString file = args.positional().first();
    // Reported under the script's own name, before a process is started for it.
    if (!QFile::exists(file))
        return console::fail(file, QStringLiteral("no such file"));

    // start() returns in both processes, and what follows the switch runs in the child alone. It
    // comes before the QApplication, so the parent never has one and the two share nothing of it.
    ScriptSupervisor supervisor(file, timeout, memory);
    switch (supervisor.start()) {
    case ScriptSupervisor::Role::Failed:
        return console::fail(command,
                             QStringLiteral("cannot start the script's process: %1").arg(supervisor.errorString()));
    case ScriptSupervisor::Role::Parent:
        // The parent's whole part: its exit status is whatever wait() makes of the run.
        return supervisor.wait();
    case ScriptSupervisor::Role::Child:
        break;
    }

    console::headless();
    QApplication app(call.argc, call.argv);
    ControlHost host;
    // A failure here is already in the child and comes before the started signal is connected, so
    // the supervisor gets no report of a start.
    if (const int status = ControlSession::create(host, command); status != console::ExitDone)
        return status;
    // Uses host, which in turn needs app, so the three are declared in that order and destroyed in
    // reverse.
    ScriptHost runner(host);
    runner.setOutput(console::output());
    // The supervisor was given the same limit, as it was the timeout that run() receives below.
    runner.setMemoryLimit(memory);
    runner.setStopDescriptor(supervisor.stopDescriptor());
    // Both signals are connected before run(), so neither can be missed. The lambdas hold
    // supervisor by reference, which is valid because it was declared before runner and outlives
    // it.
    QObject::connect(&runner, &ScriptHost::started, [&supervisor] { supervisor.reportStarted(); });
    QObject::connect(&runner, &ScriptHost::finished, [&supervisor](int status) { supervisor.reportFinished(status); });
    const int status = runner.run(file, timeout);
    // Lets the control go while runner still exists; left to host's destructor, it would go only
    // after runner was destroyed.
    host.releaseControl();
    return status;
}

} // namespace commands
