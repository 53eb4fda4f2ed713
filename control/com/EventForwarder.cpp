/*
 * Connects signals to slot numbers that have no declared method and catches them in qt_metacall,
 * which passes the event's index and raw arguments to the server.
 */
#include "control/com/EventForwarder.h"

#include "control/com/ServerObject.h"
#include "control/com/TypeLibrary.h"

namespace ax {

EventForwarder::EventForwarder(ServerObject* server, QObject* object, const CoClass& coClass)
    : m_server(server)
    , m_eventCount(int(coClass.events.size()))
{
    const int firstSlot = QObject::staticMetaObject.methodCount();
    for (int i = 0; i < m_eventCount; ++i) {
        const int signal = coClass.events[i].forms.first().second;
        QMetaObject::connect(object, signal, this, firstSlot + i, Qt::DirectConnection);
    }
}

int EventForwarder::qt_metacall(QMetaObject::Call call, int id, void** arguments)
{
    // The base class subtracts its own method count, so slot firstSlot + 2 comes back as 2, the
    // index in coClass.events.
    id = QObject::qt_metacall(call, id, arguments);
    if (id < 0 || call != QMetaObject::InvokeMetaMethod)
        return id;
    if (id < m_eventCount)
        m_server->fire(id, arguments);
    return -1;
}

} // namespace ax
