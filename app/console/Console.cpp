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

// A message must stay on its one line whatever the reader or the system
// put into it.
QString oneLine(QString text)
{
    text.replace(u'\r', u' ');
    text.replace(u'\n', u' ');
    return text.trimmed();
}

QFile& standardOutput()
{
    static QFile file;
    return file;
}

} // namespace

void divertDiagnostics()
{
    std::fflush(stdout);
    const int program = dup(STDOUT_FILENO);
    if (program < 0)
        return;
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

QIODevice* output()
{
    QFile& file = standardOutput();
    if (!file.isOpen())
        file.open(stdout, QIODevice::WriteOnly | QIODevice::Unbuffered);
    return &file;
}

int fail(const QString& what, const QString& why)
{
    write(stderr, QStringLiteral("sonatrix: %1: %2\n").arg(oneLine(what), oneLine(why)));
    return ExitFailed;
}

int usage(const QString& command, const QString& message)
{
    const QString program = command.isEmpty() ? QStringLiteral("sonatrix") : QStringLiteral("sonatrix ") + command;
    write(stderr, QStringLiteral("%1: %2 (see '%1 --help')\n").arg(program, oneLine(message)));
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

void headless()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

} // namespace console
