#include "tests/app/RunProgram.h"

#include <QEventLoop>
#include <QProcess>
#include <QTimer>

ProgramRun runProgram(const QStringList& args, const QProcessEnvironment& extra, int timeoutMs)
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

    QEventLoop loop;
    QObject::connect(&p, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&p, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    // A sanitizer build of the program, which cannot be started from a
    // process built with ThreadSanitizer, may stand in for the one built here.
    const QString program = qEnvironmentVariable("SONATRIX_TEST_PROGRAM", QStringLiteral(SONATRIX_PROGRAM));
    p.start(program, args);
    if (p.state() != QProcess::NotRunning)
        loop.exec();

    ProgramRun run;
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished();
    } else if (p.exitStatus() == QProcess::NormalExit && p.error() != QProcess::FailedToStart) {
        run.exitCode = p.exitCode();
    }
    run.out = p.readAllStandardOutput().toStdString();
    run.err = p.readAllStandardError().toStdString();
    return run;
}
