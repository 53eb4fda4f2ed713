/*
 * Handles the program's text output: messages go to standard error as UTF-8, results to one shared
 * device for standard output. divertDiagnostics() moves the real standard output to a private
 * descriptor, and output() falls back to stdout when that was not done. fail(), warn() and usage()
 * pass their variable text through printable() to keep each message on one line.
 */
#include "app/console/Console.h"

#include <QByteArray>
#include <QFile>

#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace console {

namespace {

void write(FILE* stream, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

bool isBidiControl(char32_t c)
{
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E || c == 0x200F
        || c == 0x061C;
}

QString hex(char32_t c, int digits)
{
    return QString::number(uint(c), 16).toUpper().rightJustified(digits, u'0');
}

QFile& standardOutput()
{
    static QFile file;
    return file;
}

} // namespace

// Buffered text is flushed first so that it still reaches the real output. That output is then
// duplicated, and only afterwards is descriptor 1 pointed elsewhere, since replacing it first
// would lose the original. If a descriptor cannot be had, standard output stays as it was.
void divertDiagnostics()
{
    std::fflush(stdout);
    const int program = dup(STDOUT_FILENO);
    if (program < 0)
        return;
    // Keeps child processes from inheriting the real output and holding a pipe open after this
    // program has ended.
    fcntl(program, F_SETFD, FD_CLOEXEC);
    const bool debug = !qEnvironmentVariableIsEmpty("SONATRIX_DEBUG");
    const int sink = debug ? dup(STDERR_FILENO) : open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (sink < 0) {
        close(program);
        return;
    }
    dup2(sink, STDOUT_FILENO);
    close(sink);
    standardOutput().open(program, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle);
}

// The first call without a successful divertDiagnostics() opens the file on stdout, so
// divertDiagnostics() has to come before any output.
QIODevice* output()
{
    QFile& file = standardOutput();
    if (!file.isOpen())
        file.open(stdout, QIODevice::WriteOnly | QIODevice::Unbuffered);
    return &file;
}

QString printable(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const char32_t c : text.toUcs4()) {
        if (c == u'\n' || c == u'\r' || c == u'\t' || c == 0x2028 || c == 0x2029)
            out += u' ';
        else if (c < 0x20 || (c >= 0x7F && c < 0xA0))
            out += QStringLiteral("\\x") + hex(c, 2);
        else if (isBidiControl(c))
            out += QStringLiteral("\\u") + hex(c, 4);
        else
            out += QString::fromUcs4(&c, 1);
    }
    return out.trimmed();
}

int fail(const QString& what, const QString& why)
{
    write(stderr, QStringLiteral("sonatrix: %1: %2\n").arg(printable(what), printable(why)));
    return ExitFailed;
}

void warn(const QString& what, const QString& why)
{
    write(stderr, QStringLiteral("sonatrix: %1: warning: %2\n").arg(printable(what), printable(why)));
}

int usage(const QString& command, const QString& message)
{
    const QString program = command.isEmpty() ? QStringLiteral("sonatrix") : QStringLiteral("sonatrix ") + command;
    write(stderr, QStringLiteral("%1: %2 (see '%1 --help')\n").arg(program, printable(message)));
    return ExitUsage;
}

void out(const QString& text)
{
    output()->write(text.toUtf8());
}

void err(const QString& text)
{
    write(stderr, text);
}

bool errorIsTerminal()
{
    return isatty(STDERR_FILENO) == 1;
}

// Must run before the application object is created, because Qt reads the variable at that point.
void headless()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

} // namespace console
