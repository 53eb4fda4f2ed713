/*
 * Runs a list of tasks as child processes and reports how each one ended. run() fills the free
 * slots through startNext() and waits in a local event loop; when a child ends, onFinished()
 * judges the result, passes it to end() and calls startNext() again. m_next is the first task not
 * yet taken, m_running holds the children at work, and m_endedCount decides when the loop may
 * quit. Each task goes through end() once, whether it ran, was skipped or was cancelled, since the
 * count must reach the number of tasks.
 */
#include "app/batch/BatchRun.h"

#include "app/console/Console.h"
#include "app/console/TerminationSignals.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>

#include <csignal>

#include <sys/prctl.h>

namespace {

// Enough for a reason and a few warnings; a child that prints more is cut.
constexpr qsizetype keptErrors = 64 * 1024;

// The names start with a dot, so the listing must ask for hidden files. Each '?' stands for one
// character of the six-character suffix.
void removeLeftovers(const QString& output)
{
    const QFileInfo info(output);
    QDir dir = info.absoluteDir();
    // OutputFile's temporary names: ".NAME.XXXXXX".
    const QStringList stale = dir.entryList({ u'.' + info.fileName() + QStringLiteral(".??????") },
                                            QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : stale)
        dir.remove(name);
}

} // namespace

BatchRun::BatchRun(QObject* parent)
    : QObject(parent)
    , m_program(QCoreApplication::applicationFilePath())
{
}

// The signals are cut first; otherwise the end of a killed child would call onFinished(), which
// changes m_running during this loop and starts further tasks. The wait is at most 5 seconds for
// each child.
BatchRun::~BatchRun()
{
    for (const Running& r : m_running) {
        r.process->disconnect(this);
        r.process->kill();
        r.process->waitForFinished(5000);
        delete r.process;
    }
}

// An empty list is not complete. A task must therefore name at least one output: without any it is
// never skipped, and it counts as failed even when its child exits with 0.
bool BatchRun::complete(const QStringList& outputs)
{
    for (const QString& path : outputs) {
        if (!QFileInfo(path).isFile())
            return false;
    }
    return !outputs.isEmpty();
}

bool BatchRun::run(const QList<Task>& tasks, const Ended& ended)
{
    m_tasks = tasks;
    m_ended = ended;
    m_next = 0;
    m_endedCount = 0;
    m_cancelled = false;
    QEventLoop loop;
    m_loop = &loop;
    drawProgress();
    startNext();
    // startNext() may already have ended everything, for example when all tasks are skipped. A
    // quit() before exec() has no effect, so entering the loop then would wait forever.
    if (m_endedCount < m_tasks.size())
        loop.exec();
    m_loop = nullptr;
    m_bar.finish();
    return !m_cancelled;
}

// Tasks not started are reported here and now. The running ones are only asked to end, and are
// reported by onFinished() as they do; the last of them makes startNext() quit the loop. A second
// call does nothing.
void BatchRun::cancel()
{
    if (m_cancelled)
        return;
    m_cancelled = true;
    while (m_next < m_tasks.size())
        end(m_next++, Result::Cancelled, QStringLiteral("cancelled"));
    for (const Running& r : m_running)
        r.process->terminate();
    if (m_running.isEmpty() && m_loop)
        m_loop->quit();
}

// Takes tasks until all slots are in use. A skipped task uses no slot, so the loop goes straight
// on to the next one.
void BatchRun::startNext()
{
    while (!m_cancelled && m_running.size() < m_jobs && m_next < m_tasks.size()) {
        const int index = m_next++;
        const Task& task = m_tasks[index];
        if (m_resume && complete(task.outputs)) {
            end(index, Result::Skipped, QString());
            continue;
        }
        for (const QString& output : task.outputs)
            removeLeftovers(output);
        auto* process = new QProcess(this);
        process->setProgram(m_program);
        process->setArguments(task.arguments);
        process->setStandardOutputFile(QProcess::nullDevice());
        process->setStandardInputFile(QProcess::nullDevice());
        // A child outlives no parent, however the parent ends.
        process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        connect(process, &QProcess::finished, this, [this, process] { onFinished(process); });
        // QProcess sends no finished() for a program that could not be started, so this is the
        // only notice of it. Other errors are left to finished(), which follows a crash too.
        connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart)
                onFinished(process);
        });
        // Listed before start(), so that onFinished() finds the entry even if a failure is
        // reported during that call.
        m_running.append({ process, index });
        process->start();
    }
    if (m_endedCount == m_tasks.size() && m_loop)
        m_loop->quit();
}

// Takes the child off the list before anything else, which frees its slot and makes a second
// signal for the same process harmless: it is no longer found.
void BatchRun::onFinished(QProcess* process)
{
    qsizetype at = -1;
    for (qsizetype i = 0; i < m_running.size(); ++i) {
        if (m_running[i].process == process)
            at = i;
    }
    if (at < 0)
        return;
    const int index = m_running[at].task;
    m_running.removeAt(at);
    const Task& task = m_tasks[index];
    QByteArray errors = process->readAllStandardError();
    errors.truncate(keptErrors);
    // Warnings of a call that went on are the user's to see, as they are
    // for one call.
    for (const QByteArray& line : errors.split('\n')) {
        if (line.contains(": warning: ")) {
            m_bar.finish();
            console::err(QString::fromUtf8(line) + u'\n');
        }
    }
    Result result = Result::Done;
    QString reason;
    if (process->error() == QProcess::FailedToStart) {
        result = Result::Failed;
        reason = QStringLiteral("cannot run %1: %2").arg(m_program, process->errorString());
    } else if (process->exitStatus() == QProcess::CrashExit) {
        result = m_cancelled ? Result::Cancelled : Result::Failed;
        reason = m_cancelled ? QStringLiteral("cancelled") : QStringLiteral("crashed");
    } else if (process->exitCode() != 0) {
        // Ctrl-C reaches the children as well, often before this process
        // has cancelled them.
        const bool ending = m_cancelled || TerminationSignals::first() != 0;
        // By convention a program ended by a signal exits with 128 plus its number: 130 for SIGINT
        // (2), 143 for SIGTERM (15). Such a status counts as cancelled only while the batch is
        // ending, otherwise as a failure.
        const bool signalled = process->exitCode() > 128;
        result = ending && signalled ? Result::Cancelled : Result::Failed;
        reason = ending && signalled ? QStringLiteral("cancelled") : reasonOf(task, errors);
    } else if (!complete(task.outputs)) {
        result = Result::Failed;
        reason = QStringLiteral("ended without its outputs");
    }
    // This runs inside a signal of the process, so it must not be deleted before control is back
    // in the event loop.
    process->deleteLater();
    end(index, result, reason);
    startNext();
}

// Takes the last line that is not a warning and strips the prefixes that end() adds again. For the
// label a.wav, "sonatrix: a.wav: not found" becomes "not found".
QString BatchRun::reasonOf(const Task& task, const QByteArray& errors) const
{
    QStringList lines = QString::fromUtf8(errors).split(u'\n', Qt::SkipEmptyParts);
    while (!lines.isEmpty() && lines.last().contains(QStringLiteral(": warning: ")))
        lines.removeLast();
    if (lines.isEmpty())
        return QStringLiteral("failed without saying why");
    QString reason = lines.last();
    const QString program = QStringLiteral("sonatrix: ");
    if (reason.startsWith(program))
        reason.remove(0, program.size());
    if (reason.startsWith(task.label + QStringLiteral(": ")))
        reason.remove(0, task.label.size() + 2);
    return reason;
}

// The bar is finished before the message so that the two do not share a line. The callback runs
// before the redraw, so seconds it adds through addDecoded() show at once.
void BatchRun::end(int task, Result result, const QString& reason)
{
    ++m_endedCount;
    if (result == Result::Failed) {
        m_bar.finish();
        console::err(QStringLiteral("sonatrix: %1: %2\n").arg(m_tasks[task].label, reason));
    }
    if (m_ended)
        m_ended(task, result, reason);
    drawProgress();
}

void BatchRun::drawProgress()
{
    if (m_tasks.isEmpty())
        return;
    // Computed in 64 bits because the count times 100 could overflow an int in a huge batch.
    // Rounds down: 3 of 8 tasks show as 37.
    m_bar.update(int(qint64(m_endedCount) * 100 / m_tasks.size()), m_decoded);
}
