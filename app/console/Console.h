#pragma once

#include <QString>

class QIODevice;

// Exit statuses of the program and its one-line messages on standard
// error.
namespace console {

inline constexpr int ExitDone = 0;
inline constexpr int ExitFailed = 1;
inline constexpr int ExitUsage = 2;
inline constexpr int ExitTimeout = 3;

// `text` made fit for one line of a terminal: line breaks and tabs become
// spaces, and every other control character (ESC, BEL, DEL, the C1
// controls, the bidirectional overrides) is written as "\xHH" or "\uHHHH",
// so that nothing a recording, a host, a server or a script put into a
// message can move the cursor, recolour or retitle the terminal, ring its
// bell or reorder what the line shows. Every error and warning line the
// program prints goes through it.
QString printable(const QString& text);

// "sonatrix: <what>: <why>"; returns ExitFailed.
int fail(const QString& what, const QString& why);
// "sonatrix: <what>: warning: <why>".
void warn(const QString& what, const QString& why);
// "sonatrix <command>: <message> (see 'sonatrix <command> --help')";
// returns ExitUsage. An empty command stands for the program itself.
int usage(const QString& command, const QString& message);

// The player's libraries print diagnostic lines on standard output; from
// here on they go to standard error when SONATRIX_DEBUG is set and nowhere
// otherwise, and standard output carries only what the program writes
// through out() and output(). Call once, first thing.
void divertDiagnostics();
// The program's standard output, for writers that want a device.
QIODevice* output();

void out(const QString& text);
void err(const QString& text);
// Standard error is a terminal, so that it can take a progress bar.
bool errorIsTerminal();

// Commands that make no window run on the offscreen platform unless the
// environment names another, so that they work without a display.
void headless();

} // namespace console
