#pragma once

#include <QObject>

namespace ax {

struct CoClass;
class ServerObject;

// Receives every signal of a Qt object that its class's events interface
// lists and hands the signal's arguments to the server object, directly in
// the emitting thread. Owned by the server object; deleting it drops the
// connections.
class EventForwarder : public QObject {
public:
    EventForwarder(ServerObject* server, QObject* object, const CoClass& coClass);

    // Each event is connected to a slot number past the base object's
    // methods, so the calls arrive here without a moc-declared slot.
    int qt_metacall(QMetaObject::Call call, int id, void** arguments) override;

private:
    ServerObject* m_server;
    int m_eventCount;
};

} // namespace ax
