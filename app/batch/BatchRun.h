#pragma once

#include "app/console/ProgressBar.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <functional>

class QEventLoop;
class QProcess;

// Runs the tasks of a batch command, each in a child process of this
// program (the decoding graph wants a thread and an event loop of its own,
// so calls run side by side as processes, never as threads), at most
// `jobs` at a time, and keeps going past a task that fails: its reason
// (the child's last line on standard error) is given to the caller and
// printed as one line on standard error. One progress bar for the whole
// batch shows on a terminal.
//
// A task names the files it leaves behind when it succeeds; each child
// writes them under temporary names and renames them, so a task whose
// files are all there is complete, and with resume it is not run again.
// Before a task runs, temporary files a killed child may have left beside
// its outputs are removed. Children end with this process: each gets
// SIGTERM when its parent dies, and cancel() ends them in order.
//
// GUI thread; run() spins an event loop of its own.
class BatchRun : public QObject {
    Q_OBJECT

public:
    struct Task {
        QString label;         // what messages name: the input as given
        QStringList arguments; // for this program, command first
        QStringList outputs;   // files there once the task has succeeded
    };
    enum class Result { Done, Skipped, Failed, Cancelled };
    // Called on the GUI thread as each task ends, in the order they end.
    using Ended = std::function<void(int task, Result result, const QString& reason)>;

    explicit BatchRun(QObject* parent = nullptr);
    ~BatchRun() override;

    void setJobs(int jobs) { m_jobs = std::max(1, jobs); }
    void setResume(bool resume) { m_resume = resume; }
    // This program by default.
    void setProgram(const QString& program) { m_program = program; }

    // Runs every task; false when cancelled (the tasks not started are
    // reported Cancelled, the running ones end as their children do).
    bool run(const QList<Task>& tasks, const Ended& ended);
    // From the event loop run() is in: starts nothing more and ends the
    // children.
    void cancel();
    // Seconds of audio the tasks have measured, for the progress bar.
    void addDecoded(double seconds) { m_decoded += seconds; }

    // Whether every one of `outputs` exists as a file.
    static bool complete(const QStringList& outputs);

private:
    struct Running {
        QProcess* process;
        int task;
    };

    void startNext();
    void onFinished(QProcess* process);
    void end(int task, Result result, const QString& reason);
    QString reasonOf(const Task& task, const QByteArray& errors) const;
    void drawProgress();

    int m_jobs = 1;
    bool m_resume = false;
    bool m_cancelled = false;
    QString m_program;
    QList<Task> m_tasks;
    Ended m_ended;
    int m_next = 0;
    int m_endedCount = 0;
    double m_decoded = 0;
    QList<Running> m_running;
    ProgressBar m_bar;
    QEventLoop* m_loop = nullptr;
};
