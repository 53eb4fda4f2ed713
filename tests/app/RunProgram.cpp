/*
 * Starts the program as a child process and gathers its output while a local event loop runs, so
 * that timers, pipes and a server in the test process keep working. runProgram is signalProgram
 * with signal 0, which starts no polling and so never calls the empty ready function. The end of
 * the process, an error or the timeout leaves the loop.
 */
#include "tests/app/RunProgram.h"

#include <QDirIterator>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>

#include <csignal>

ProgramRun runProgram(const QStringList& args, const QProcessEnvironment& extra, int timeoutMs)
{
    return signalProgram(args, 0, nullptr, extra, timeoutMs);
}

ProgramRun signalProgram(const QStringList& args, int signal, const std::function<bool(const std::string& out)>& ready,
                         const QProcessEnvironment& extra, int timeoutMs)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("dummy"));
    env.remove(QStringLiteral("SONATRIX_DEBUG"));
    // An empty value in `extra` takes the variable away.
    for (const QString& key : extra.keys()) {
        if (extra.value(key).isEmpty())
            env.remove(key);
        else
            env.insert(key, extra.value(key));
    }
    p.setProcessEnvironment(env);

    ProgramRun run;
    QEventLoop loop;
    QObject::connect(&p, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&p, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QObject::connect(&p, &QProcess::readyReadStandardOutput,
                     [&] { run.out += p.readAllStandardOutput().toStdString(); });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    QTimer poll;
    if (signal != 0) {
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (p.state() == QProcess::Running && ready(run.out)) {
                // Stopped first so that the signal goes out once; the process may still be running
                // at the next tick.
                poll.stop();
                ::kill(pid_t(p.processId()), signal);
            }
        });
        poll.start(5);
    }
    // A sanitizer build of the program, which cannot be started from a
    // process built with ThreadSanitizer, may stand in for the one built here.
    const QString program = qEnvironmentVariable("SONATRIX_TEST_PROGRAM", QStringLiteral(SONATRIX_PROGRAM));
    p.start(program, args);
    // A start that fails at once has already sent its quit, which a loop not yet running ignores;
    // exec() would then wait for the whole timeout.
    if (p.state() != QProcess::NotRunning)
        loop.exec();

    // A program still running after the loop is killed and keeps exitCode -1, as does one that
    // crashed or never started.
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished();
    } else if (p.exitStatus() == QProcess::NormalExit && p.error() != QProcess::FailedToStart) {
        run.exitCode = p.exitCode();
    }
    // Appends what arrived after the last readyRead signal was handled.
    run.out += p.readAllStandardOutput().toStdString();
    run.err = p.readAllStandardError().toStdString();
    return run;
}

QStringList filesUnder(const QString& dir)
{
    QStringList files;
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    return files;
}
