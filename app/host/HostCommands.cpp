// The commands that load the control library as a host does and ask it
// about itself: its interface definition and its registration.
#include "app/Commands.h"
#include "app/console/Arguments.h"
#include "app/console/Console.h"
#include "app/host/ControlHost.h"
#include "app/host/ControlSession.h"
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

// Handles the command lines of commands that take no argument but --help. True means the command
// ends here with *status set, either because the help was printed or because the usage was wrong;
// false leaves *status untouched and lets the caller go on.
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

// Shared body of register and unregister: add picks both the library export that is called and the
// verb of the report.
int registration(Invocation& call, const QString& command, const char* help, bool add)
{
    int status = console::ExitDone;
    if (helpOnly(command, call.arguments, help, &status))
        return status;
    // Has to come before the QApplication, whose constructor settles which platform plugin is
    // used.
    console::headless();
    QApplication app(call.argc, call.argv);
    // Declared after app so that it is destroyed first: the library is dropped while the
    // application object still exists.
    ControlHost host;
    if ((status = ControlSession::load(host, command)) != console::ExitDone)
        return status;
    const HRESULT hr = add ? host.registerServer() : host.unregisterServer();
    // FAILED tests for negative codes only, so S_FALSE counts as done.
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
    // value(0) gives an empty string when there is no argument, so a missing FILE, an empty one
    // and "-" all select standard output.
    const QString file = args.positional().value(0);
    const bool toStandardOutput = file.isEmpty() || file == u"-";

    console::headless();
    QApplication app(call.argc, call.argv);
    ControlHost host;
    if (const int status = ControlSession::load(host, command); status != console::ExitDone)
        return status;

    // The library's export writes to a named file, so standard output is served by way of a
    // scratch file. QTemporaryDir deletes the directory when the function returns, on the failure
    // paths too.
    QTemporaryDir scratch;
    const QString target = toStandardOutput ? scratch.filePath(QStringLiteral("sonatrix.idl")) : file;
    // Checked only for standard output: with a FILE the scratch directory is not used, and failing
    // to make one must not stop the command.
    if (toStandardOutput && !scratch.isValid())
        return console::fail(command, QStringLiteral("no temporary directory: %1").arg(scratch.errorString()));
    // The message is headed by what the user can act on: their own FILE, or the command when the
    // target is a scratch file they never named.
    if (FAILED(host.dumpIdl(target)))
        return console::fail(toStandardOutput ? command : file, host.errorString());
    if (toStandardOutput) {
        // Scoped to this block, so the file is closed before scratch deletes its directory.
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

} // namespace commands
