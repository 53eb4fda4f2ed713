#pragma once

#include "control/com/Com.h"

#include <QList>
#include <QPointer>

#include <atomic>
#include <memory>

class QAxAggregated;

namespace ax {

struct CoClass;
struct Method;
struct Property;
class EventForwarder;

// What a host holds for one instance of a served class: IDispatch over the
// Qt object's meta-object (the class's interface identifier answers it too),
// IEventSource for the class's events, IProvideClassInfo for its type
// information, IProvideWidget when the object is a widget, and whatever the
// aggregate made by the object's QAxBindable part answers.
//
// Events are queued, never handed to a sink while the object emits them:
// a signal comes in the middle of a state change, and a sink that called
// back into the object there would meet it half changed, or recurse
// through it without bound. The queue is delivered in order from the event
// loop, each sink's handlers running with a flat stack and never inside a
// call into the object (a nested event loop inside a call holds the queue
// until the call has returned, and so does one inside a sink until that
// delivery is over). Events raised during a delivery wait for the next turn
// of the event loop, so a handler that provokes its own event does not
// starve the loop.
//
// Owns the Qt object and the aggregate; both go with the last reference,
// and the events not yet delivered with them. If something else deletes
// the Qt object first, sinks hear destroyed_1 and later calls fail with
// E_UNEXPECTED. Used on the Qt object's thread; the class description must
// outlive it (it belongs to the factory).
class ServerObject final : public IDispatch,
                           public IEventSource,
                           public IProvideClassInfo,
                           public IProvideWidget {
public:
    // Takes ownership of object. Starts with no reference: the creator
    // takes the first through QueryInterface.
    ServerObject(QObject* object, const CoClass& coClass);

    ServerObject(const ServerObject&) = delete;
    ServerObject& operator=(const ServerObject&) = delete;

    HRESULT QueryInterface(const Guid& iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;

    HRESULT GetIDsOfNames(const QStringList& names, DISPID* ids) override;
    HRESULT Invoke(DISPID member, WORD flags, QVariantList& args, QVariant* result) override;

    HRESULT Advise(IUnknown* sink, DWORD* cookie) override;
    HRESULT Unadvise(DWORD cookie) override;

    HRESULT GetClassInfo(QString* className, QList<MemberDescription>* members) override;

    HRESULT GetWidget(QWidget** widget) override;

    QObject* object() const { return m_object.data(); }

private:
    friend class EventForwarder;

    ~ServerObject();

    // Called by the forwarder with the signal's argument pointers: queues
    // the event with copies of its arguments.
    void fire(int event, void** arguments);
    void postDelivery();
    void deliverPending();
    void deliver(int event, const QVariantList& args);
    HRESULT accessProperty(QObject* object, const Property& property, WORD flags, QVariantList& args,
                           QVariant* result);
    HRESULT call(QObject* object, const Method& method, QVariantList& args, QVariant* result);

    struct Connection {
        DWORD cookie;
        IEventSink* sink;
    };
    struct PendingEvent {
        int event;
        QVariantList args;
    };
    // Counts the calls into the object on the stack.
    class CallScope;

    std::atomic<ULONG> m_references { 0 };
    QPointer<QObject> m_object;
    const CoClass& m_class;
    QAxAggregated* m_aggregate = nullptr;
    std::unique_ptr<EventForwarder> m_forwarder;
    QList<Connection> m_connections;
    DWORD m_nextCookie = 1;
    QList<PendingEvent> m_pending;
    bool m_deliveryPosted = false;
    int m_calls = 0;
    int m_delivering = 0;
    bool m_dying = false;
};

} // namespace ax
