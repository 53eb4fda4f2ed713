/*
 * Runs queued callbacks oldest first from one loop, entered when the outermost scope closes or by
 * a call queued on the context.
 */
#include "Outbox.h"

#include <QMetaObject>
#include <QObject>

Outbox::Outbox(QObject* context)
    : m_context(context)
    , m_alive(std::make_shared<bool>(true))
{
}

Outbox::~Outbox()
{
    *m_alive = false;
}

void Outbox::post(Event event)
{
    m_events.push_back(std::move(event));
    // An open scope, the running loop or the call already queued will reach this event.
    if (m_depth > 0 || m_delivering || m_deliveryPosted)
        return;
    m_deliveryPosted = true;
    QMetaObject::invokeMethod(
        m_context,
        [this] {
            m_deliveryPosted = false;
            deliver();
        },
        Qt::QueuedConnection);
}

void Outbox::deliver()
{
    if (m_delivering || m_depth > 0)
        return;
    m_delivering = true;
    // next() may destroy this outbox; the local copy keeps the flag readable, and no member is
    // touched once it is false.
    const std::shared_ptr<bool> alive = m_alive;
    while (!m_events.empty()) {
        Event next = std::move(m_events.front());
        m_events.pop_front();
        next();
        if (!*alive)
            return;
    }
    m_delivering = false;
}

Outbox::Scope::Scope(Outbox& outbox)
    : m_outbox(outbox)
{
    ++m_outbox.m_depth;
}

Outbox::Scope::~Scope()
{
    if (--m_outbox.m_depth == 0)
        m_outbox.deliver();
}
