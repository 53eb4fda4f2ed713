#pragma once

#include <QString>

#include <chrono>

#include <sys/types.h>

// Runs `sonatrix script` in a child process of the program, so that nothing
// a hostile script does to the engine takes the program down unreported:
// the engine aborts the process on some exhaustion paths, may sit in one
// native call past any timeout, and can grow memory faster than its own
// watchdog looks. The child runs the script as before (ScriptHost, with its
// own timeout, memory limit and messages); this parent only enforces and
// reports:
//
// - the child's exit status is the program's;
// - memory more than a margin above the limit kills it: exit 1, with
//   "FILE: the script ran out of memory (N MB)" unless the child said why;
// - a child that outlives its timeout by a grace period is killed: exit 3;
//   one that does not end within the grace period once its status is
//   settled (or once it closed its end) is killed too, and its status kept;
// - a child that dies of a signal is reported on one line: exit 1;
// - SIGINT and SIGTERM are passed on as a stop request, and the program
//   exits 130 or 143 once the child is gone; a second signal kills it.
//
// Parent and child talk over one socket pair: the child reports when the
// script starts (with its memory then), when its status is settled, and a
// fatal message of the engine; the parent sends the status to stop with.
// The child ignores SIGINT and SIGTERM, which reach it through the parent.
//
// start() forks and returns in both processes; it must run before the
// program starts any thread. One supervisor per program.
class ScriptSupervisor {
public:
    enum class Role { Failed, Parent, Child };

    // The limits the child's ScriptHost has; 0 for none.
    ScriptSupervisor(const QString& file, int timeoutSeconds, int memoryMegabytes);
    ~ScriptSupervisor();

    ScriptSupervisor(const ScriptSupervisor&) = delete;
    ScriptSupervisor& operator=(const ScriptSupervisor&) = delete;

    // Failed, with errorString(), when no child could be made.
    Role start();
    QString errorString() const { return m_error; }

    // In the child: for ScriptHost::setStopDescriptor.
    int stopDescriptor() const { return m_socket; }
    // In the child: the script is about to run; the memory it may add is
    // counted from now.
    void reportStarted();
    // In the child: the run's status is settled.
    void reportFinished(int status);

    // In the parent: waits for the child and returns the program's exit
    // status, after printing the one line the child could not.
    int wait();

    // How long a child may take to end after its status is settled or a
    // stop request, and past its timeout.
    static constexpr std::chrono::seconds grace { 3 };

private:
    void send(const QByteArray& line);
    static void reportFatal(const QString& message);
    int reportDeath(int status) const;
    void writeLine(const QString& line) const;

    QString m_file;
    int m_timeoutSeconds;
    int m_memoryMegabytes;
    pid_t m_child = -1;
    int m_socket = -1;
    QString m_error;

    // What the child said, in the parent.
    qint64 m_childBaseline = -1;
    int m_childStatus = -1;
    QString m_childFatal;
};
