#pragma once

class QObject;

#include <deque>
#include <functional>
#include <memory>

// The player's events leave through here, in the order raised, once the
// call that raised them is done with its change: a public call opens a
// Scope, and the outermost one delivers what was posted meanwhile. A
// receiver (a host's handler, a test's spy) therefore never meets the
// player half changed, and whatever it calls back into the player runs
// after that change, with its own events queued behind the ones being
// delivered (the stack stays flat: a delivery is never nested).
//
// Events posted outside every scope (a recording's warning while its graph
// runs) wait for the next scope's end or the next turn of the event loop,
// whichever comes first.
//
// A receiver may delete the player, and with it the outbox, in the middle
// of a delivery: the delivery notices and stops. That is the one guard the
// player keeps against what its receivers do.
//
// Threads: GUI thread only.
class Outbox {
public:
    using Event = std::function<void()>;

    // Deliveries from the event loop go to `context` (the player), so they
    // end with it.
    explicit Outbox(QObject* context);
    ~Outbox();
    Outbox(const Outbox&) = delete;
    Outbox& operator=(const Outbox&) = delete;

    void post(Event event);

    class Scope {
    public:
        explicit Scope(Outbox& outbox);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        Outbox& m_outbox;
    };

private:
    void deliver();

    std::deque<Event> m_events;
    int m_depth = 0;
    bool m_delivering = false;
    bool m_deliveryPosted = false;
    // Cleared when the outbox goes; a delivery holds a copy.
    std::shared_ptr<bool> m_alive;
    QObject* m_context;
};
