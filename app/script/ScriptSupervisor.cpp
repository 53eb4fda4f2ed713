/*
 * Splits the process in two, so that a parent survives to give an exit status whatever becomes of
 * the child that runs the script. start() forks and leaves the two joined by a socket pair. The
 * child reports lines beginning "started", "finished" or "fatal"; the parent sits in wait(), reads
 * them, passes a termination signal on as a single status byte, and kills a child that outstays
 * its limits. These limits are looser than the child's own, so that it can normally end by itself
 * first.
 */
#include "app/script/ScriptSupervisor.h"

#include "app/console/Console.h"
#include "app/console/TerminationSignals.h"
#include "app/script/ProcessMemory.h"
#include "app/script/ScriptWatchdog.h"

#include <QByteArray>
#include <QList>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>

#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// The child's end of the socket, for the message handler.
int reportSocket = -1;
// A message handler is a plain function pointer, so the lambda in start() can capture nothing;
// this and the socket above therefore live at file level.
QtMessageHandler previousHandler = nullptr;

// Repeats until everything is sent, as a stream socket may take only part: if 60 of 100 bytes go,
// the next call starts at byte 60. MSG_NOSIGNAL makes a closed peer an error, on which the rest is
// dropped, rather than a SIGPIPE that would kill the sender.
void sendAll(int socket, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(socket, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        done += n;
    }
}

// The reports are separated by newlines, so one inside a message would cut it in two.
QByteArray oneLine(QString text)
{
    text.replace(u'\r', u' ');
    text.replace(u'\n', u' ');
    return text.trimmed().toUtf8();
}

} // namespace

ScriptSupervisor::ScriptSupervisor(const QString& file, int timeoutSeconds, int memoryMegabytes)
    : m_file(file)
    , m_timeoutSeconds(timeoutSeconds)
    , m_memoryMegabytes(memoryMegabytes)
{
}

ScriptSupervisor::~ScriptSupervisor()
{
    // Forgotten before it is closed, so that a late fatal message is not written to a descriptor
    // number that may since have been reused.
    if (m_socket == reportSocket)
        reportSocket = -1;
    if (m_socket >= 0)
        ::close(m_socket);
}

// Returns once in each process, as Child and as Parent, or once as Failed with m_error set and no
// child or socket left behind.
ScriptSupervisor::Role ScriptSupervisor::start()
{
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        return Role::Failed;
    }
    // Held back until each side has its own way with them: a signal that
    // comes meanwhile is the parent's to act on.
    sigset_t termination;
    sigset_t previous;
    sigemptyset(&termination);
    sigaddset(&termination, SIGINT);
    sigaddset(&termination, SIGTERM);
    ::sigprocmask(SIG_BLOCK, &termination, &previous);
    // Nothing buffered may be written twice.
    std::fflush(nullptr);

    const pid_t child = ::fork();
    if (child < 0) {
        // Taken first, since the calls that follow may change errno.
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        ::sigprocmask(SIG_SETMASK, &previous, nullptr);
        ::close(pair[0]);
        ::close(pair[1]);
        return Role::Failed;
    }
    if (child == 0) {
        ::close(pair[0]);
        m_socket = pair[1];
        // A terminal's Ctrl-C reaches both; the parent passes it on once.
        ::signal(SIGINT, SIG_IGN);
        ::signal(SIGTERM, SIG_IGN);
        ::sigprocmask(SIG_SETMASK, &previous, nullptr);
        reportSocket = m_socket;
        previousHandler = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext& context, const QString& message) {
                if (type == QtFatalMsg) {
                    // Sent before anything else, because Qt aborts the process once the handler
                    // for a fatal message returns.
                    reportFatal(message);
                    // The parent gives the one line; the rest is for
                    // developers.
                    if (qEnvironmentVariableIsEmpty("SONATRIX_DEBUG"))
                        return;
                }
                previousHandler(type, context, message);
            });
        return Role::Child;
    }
    ::close(pair[1]);
    // The parent has closed its copy of the child's end. With that copy open, the socket would
    // never read as ended when the child dies, and wait() would not leave its loop.
    m_socket = pair[0];
    m_child = child;
    // Installed while the signals are still blocked, so one that arrived during the fork is
    // delivered to these handlers when the mask is restored.
    TerminationSignals::install(TerminationSignals::SecondSignal::IsDelivered);
    ::sigprocmask(SIG_SETMASK, &previous, nullptr);
    return Role::Parent;
}

void ScriptSupervisor::send(const QByteArray& line)
{
    if (m_socket >= 0)
        sendAll(m_socket, line + '\n');
}

// The child starts out with memory it inherited, so it sends its size at this moment as the
// baseline, and wait() counts only the growth beyond it.
void ScriptSupervisor::reportStarted()
{
    send("started " + QByteArray::number(ProcessMemory::residentBytes()));
}

void ScriptSupervisor::reportFinished(int status)
{
    send("finished " + QByteArray::number(status));
}

void ScriptSupervisor::reportFatal(const QString& message)
{
    if (reportSocket >= 0)
        sendAll(reportSocket, "fatal " + oneLine(message) + '\n');
}

int ScriptSupervisor::wait()
{
    enum class Kill { None, Memory, Time, Grace, Signal };
    Kill killed = Kill::None;
    // Only the first reason is kept, since it decides which message and status wait() ends with.
    const auto kill = [&](Kill why) {
        if (killed != Kill::None)
            return;
        killed = why;
        ::kill(m_child, SIGKILL);
    };

    const qint64 limit = qint64(std::max(m_memoryMegabytes, 0)) << 20;
    // The child's own watchdog ends the script at the limit; this is for
    // memory that grows faster than it looks, or inside one native call.
    const qint64 margin = std::max<qint64>(qint64(32) << 20, limit / 8);
    std::optional<Clock::time_point> timeUp;
    std::optional<Clock::time_point> graceEnds;
    // Only ever brings the end of the grace period forward, so later events cannot prolong it.
    const auto endGraceBy = [&](Clock::time_point t) { graceEnds = graceEnds ? std::min(*graceEnds, t) : t; };
    int signalStatus = -1;
    QByteArray received;
    qint64 childResident = -1; // as last read; unknown at first, so looked at soon

    pollfd fds[2] = { { TerminationSignals::descriptor(), POLLIN, 0 }, { m_socket, POLLIN, 0 } };
    for (bool open = true; open;) {
        const Clock::time_point now = Clock::now();
        std::optional<Clock::time_point> next;
        for (const auto& deadline : { timeUp, graceEnds }) {
            if (deadline && (!next || *deadline < *next))
                next = deadline;
        }
        int waitMs = -1;
        if (next)
            waitMs = int(std::max<qint64>(std::chrono::ceil<std::chrono::milliseconds>(*next - now).count(), 0));
        if (limit > 0 && m_childBaseline >= 0 && killed == Kill::None) {
            // Before the first reading the budget counts as used up, which asks for the shortest
            // wait. After that the interval follows what is left: 500 MB used of 576 leaves 76 MB.
            const qint64 used = childResident >= 0 ? childResident - m_childBaseline : limit + margin;
            const int interval = int(ScriptWatchdog::memoryInterval(limit + margin - used).count());
            waitMs = waitMs < 0 ? interval : std::min(waitMs, interval);
        }
        if (::poll(fds, 2, waitMs) < 0) {
            if (errno != EINTR)
                break;
            continue; // the signal's byte is read on the next turn
        }

        if (fds[0].revents & POLLIN) {
            unsigned char numbers[16];
            ssize_t n;
            while ((n = ::read(fds[0].fd, numbers, sizeof numbers)) > 0) {
                for (ssize_t i = 0; i < n; ++i) {
                    // The first signal asks the child to stop and starts the grace period; a
                    // second one kills it.
                    if (signalStatus >= 0) {
                        kill(Kill::Signal);
                        continue;
                    }
                    signalStatus = TerminationSignals::exitStatus(numbers[i]);
                    const unsigned char status = static_cast<unsigned char>(signalStatus);
                    sendAll(m_socket, QByteArray(1, char(status)));
                    endGraceBy(Clock::now() + grace);
                }
            }
        }
        if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
            char buffer[4096];
            const ssize_t n = ::recv(m_socket, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
                open = false;
            } else if (n > 0) {
                // A report may arrive in pieces: "fini" stays in the buffer until "shed 0" and its
                // newline complete the line.
                received.append(buffer, n);
                qsizetype end;
                while ((end = received.indexOf('\n')) >= 0) {
                    const QByteArray line = received.left(end);
                    received.remove(0, end + 1);
                    if (line.startsWith("started ")) {
                        m_childBaseline = line.mid(8).toLongLong();
                        // Counted from the script's start and not from the fork, with the grace
                        // period on top for the child's own timeout to act.
                        if (m_timeoutSeconds > 0)
                            timeUp = Clock::now() + std::chrono::seconds(m_timeoutSeconds) + grace;
                    } else if (line.startsWith("finished ")) {
                        m_childStatus = line.mid(9).toInt();
                        // The script has ended, so its time limit no longer applies; what remains
                        // is a grace period for winding down.
                        timeUp.reset();
                        endGraceBy(Clock::now() + grace);
                    } else if (line.startsWith("fatal ")) {
                        m_childFatal = QString::fromUtf8(line.mid(6));
                    }
                }
            }
        }

        if (limit > 0 && m_childBaseline >= 0) {
            const qint64 resident = ProcessMemory::residentBytes(m_child);
            // A failed reading leaves the last known size in place.
            if (resident >= 0)
                childResident = resident;
            if (resident >= 0 && resident - m_childBaseline > limit + margin)
                kill(Kill::Memory);
        }
        const Clock::time_point later = Clock::now();
        if (timeUp && later >= *timeUp)
            kill(Kill::Time);
        if (graceEnds && later >= *graceEnds)
            kill(Kill::Grace);
    }

    // A child that has closed its end may still be winding down, or be stuck
    // there: it gets the grace period.
    if (killed == Kill::None)
        endGraceBy(Clock::now() + grace);
    int wstatus = 0;
    for (;;) {
        // Blocks only after a SIGKILL, when the end is certain to come soon. Until then it looks
        // in every 10 ms, so that the grace period can run out.
        const pid_t done = ::waitpid(m_child, &wstatus, killed == Kill::None ? WNOHANG : 0);
        if (done == m_child || (done < 0 && errno != EINTR))
            break;
        // A result of 0 comes only from the non-blocking form, used while nothing has been killed,
        // and in that case the grace period was given an end above.
        if (done == 0 && Clock::now() >= *graceEnds)
            kill(Kill::Grace);
        else if (done == 0)
            ::usleep(10000);
    }

    // A termination signal decides the status, however the child ended.
    if (signalStatus >= 0)
        return signalStatus;
    switch (killed) {
    case Kill::Memory:
        // The script had already finished, and only the winding down was cut short, so its own
        // status stands and nothing is printed.
        if (m_childStatus >= 0)
            return m_childStatus;
        writeLine(QStringLiteral("%1: the script ran out of memory (%2 MB)").arg(m_file, QString::number(m_memoryMegabytes)));
        return 1;
    case Kill::Time:
        writeLine(QStringLiteral("%1: timed out after %2 s").arg(m_file, QString::number(m_timeoutSeconds)));
        return 3;
    case Kill::Grace:
        if (m_childStatus >= 0)
            return m_childStatus;
        writeLine(QStringLiteral("%1: the script host did not end").arg(m_file));
        return 1;
    case Kill::Signal:
    case Kill::None:
        break;
    }
    // A child that exited by itself has printed its own messages, so its status is passed on
    // without a word.
    if (WIFEXITED(wstatus))
        return WEXITSTATUS(wstatus);
    return reportDeath(WIFSIGNALED(wstatus) ? WTERMSIG(wstatus) : 0);
}

int ScriptSupervisor::reportDeath(int signal) const
{
    if (!m_childFatal.isEmpty()) {
        // The engine's first sentence says what it gave up on.
        QString why = m_childFatal;
        // "Out of stack. Try again." is cut to "Out of stack"; a text without a full stop and
        // space is given whole.
        const qsizetype stop = why.indexOf(QLatin1String(". "));
        if (stop > 0)
            why.truncate(stop);
        writeLine(QStringLiteral("%1: the script engine failed: %2").arg(m_file, why));
    } else {
        writeLine(QStringLiteral("%1: the script host died of signal %2 (%3)")
                      .arg(m_file, QString::number(signal), QString::fromLocal8Bit(::strsignal(signal))));
    }
    return 1;
}

void ScriptSupervisor::writeLine(const QString& line) const
{
    const QByteArray bytes = console::printable(line).toUtf8() + '\n';
    // Written straight to the descriptor, so nothing is left in a buffer when the process ends.
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, bytes.constData(), size_t(bytes.size()));
}
