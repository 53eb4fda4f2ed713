#pragma once

#include <QObject>

class QSocketNotifier;

// SIGINT and SIGTERM, turned into a Qt signal by the self-pipe: the handler
// only records the signal and writes its number into a pipe, whose reading
// end wakes the event loop, where the program ends its work in order.
//
// install() is process-wide and idempotent; call it early, before the
// libraries that would otherwise take the two signals for themselves. The
// object is for the GUI thread, once the application exists; a loop of its
// own may poll descriptor() instead.
class TerminationSignals : public QObject {
    Q_OBJECT

public:
    enum class SecondSignal {
        // A second signal while the program is still ending after the first
        // ends it at once, with that signal's status: ending may be stuck.
        EndsAtOnce,
        // Every signal is delivered, for a loop that can always act on it.
        IsDelivered,
    };

    // False when the pipe could not be made; the signals then keep their
    // default action, which also ends the program.
    static bool install(SecondSignal second = SecondSignal::EndsAtOnce);
    // The first signal that came, 0 while none did. Needs no event loop.
    static int first();
    // The reading end of the pipe, non-blocking: one byte per signal, the
    // signal's number. -1 before install().
    static int descriptor();
    // The exit status of a program that ends on `signal`: 128 plus its
    // number, as shells report it (130 for SIGINT, 143 for SIGTERM).
    static int exitStatus(int signal) { return 128 + signal; }

    explicit TerminationSignals(QObject* parent = nullptr);

signals:
    // Once per signal that came, from the event loop.
    void received(int signal);

private:
    void readSignals();

    QSocketNotifier* m_notifier = nullptr;
};
