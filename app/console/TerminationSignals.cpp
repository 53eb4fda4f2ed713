#include "app/console/TerminationSignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t firstSignal = 0;
volatile std::sig_atomic_t secondEndsAtOnce = 1;
int signalPipe[2] = { -1, -1 };

// Only what is safe in a handler: a flag, a write and _exit.
void onSignal(int signal)
{
    if (firstSignal != 0 && secondEndsAtOnce)
        ::_exit(128 + signal);
    if (firstSignal == 0)
        firstSignal = signal;
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    // A full pipe already holds enough to wake the loop.
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &number, 1);
    errno = saved;
}

} // namespace

bool TerminationSignals::install(SecondSignal second)
{
    secondEndsAtOnce = second == SecondSignal::EndsAtOnce ? 1 : 0;
    if (signalPipe[0] >= 0)
        return true;
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        signalPipe[0] = signalPipe[1] = -1;
        return false;
    }
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // The other one waits while the handler runs, so that the two never
    // both take themselves for the first.
    sigaddset(&action.sa_mask, SIGINT);
    sigaddset(&action.sa_mask, SIGTERM);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    return true;
}

int TerminationSignals::first()
{
    return firstSignal;
}

int TerminationSignals::descriptor()
{
    return signalPipe[0];
}

TerminationSignals::TerminationSignals(QObject* parent)
    : QObject(parent)
{
    if (signalPipe[0] < 0)
        return;
    m_notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::readSignals);
}

void TerminationSignals::readSignals()
{
    unsigned char numbers[16];
    ssize_t n;
    while ((n = ::read(signalPipe[0], numbers, sizeof numbers)) > 0) {
        for (ssize_t i = 0; i < n; ++i)
            emit received(numbers[i]);
    }
}
