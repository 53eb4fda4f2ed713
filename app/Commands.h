#pragma once

#include <QStringList>

// The sub-commands of the program. Each parses its own arguments (without
// the sub-command's name), creates the application it needs and returns
// the exit status: console::ExitDone, ExitFailed (after a one-line
// message), ExitUsage or, for a script, ExitTimeout.
namespace commands {

struct Invocation {
    // For the application object: the program's name alone, so that Qt
    // takes none of the sub-command's arguments for its own options.
    int& argc;
    char** argv;
    QStringList arguments; // after the sub-command's name
};

int play(Invocation& call);
int exportRecording(Invocation& call);
int transcribe(Invocation& call);
int idl(Invocation& call);
int registerServer(Invocation& call);
int unregisterServer(Invocation& call);
int script(Invocation& call);
int stats(Invocation& call);

} // namespace commands
