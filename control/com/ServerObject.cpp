/*
 * Puts a Qt object behind COM-style interfaces, as its class table describes it. A host's call
 * enters at Invoke and goes on to accessProperty or call, which convert the values to Qt types,
 * let a bindable control adjust or refuse them, and convert results back. Signals travel the other
 * way: fire queues copies of their arguments, and deliverPending hands them to the advised sinks
 * on a later turn of the event loop. Counts of running calls and deliveries decide when events go
 * out.
 */
#include "control/com/ServerObject.h"

#include "control/com/ArgumentConversion.h"
#include "control/com/EventForwarder.h"
#include "control/com/ModuleLock.h"
#include "control/com/QAxBindable.h"
#include "control/com/TypeLibrary.h"

#include <QMetaObject>
#include <QMetaProperty>
#include <QThread>
#include <QTimer>
#include <QVarLengthArray>
#include <QWidget>

#include <algorithm>
#include <utility>

namespace ax {

// Marks a host call as running, which holds queued events back. With a nested call the count goes
// 1, 2, 1, 0, and only the step to 0 posts the delivery.
class ServerObject::CallScope {
public:
    explicit CallScope(ServerObject* server)
        : m_server(server)
    {
        ++m_server->m_calls;
    }
    ~CallScope()
    {
        if (--m_server->m_calls == 0 && !m_server->m_pending.isEmpty())
            m_server->postDelivery();
    }
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;

private:
    ServerObject* m_server;
};

ServerObject::ServerObject(QObject* object, const CoClass& coClass)
    : m_object(object)
    , m_class(coClass)
{
    ModuleLock::objectCreated();
    if (auto* bindable = qobject_cast<QAxBindable*>(object)) {
        m_aggregate = bindable->createAggregate();
        if (m_aggregate) {
            // Set only after createAggregate() has returned, so controllingUnknown() is still null
            // in the aggregate's own constructor.
            m_aggregate->m_outer = static_cast<IDispatch*>(this);
            m_aggregate->m_object = object;
        }
    }
    m_forwarder = std::make_unique<EventForwarder>(this, object, coClass);
}

ServerObject::~ServerObject()
{
    // No events from here on: the object's own destruction may emit some.
    m_forwarder.reset();
    // The member list is emptied before any sink is released, so a sink that calls Unadvise from
    // its last Release finds no connection and is not released twice.
    const QList<Connection> connections = std::exchange(m_connections, {});
    for (const Connection& c : connections)
        c.sink->Release();
    delete m_aggregate;
    delete m_object.data();
    ModuleLock::objectDestroyed();
}

// IUnknown is answered through the IDispatch base each time, since COM hosts compare that pointer
// to tell objects apart. The aggregate adds the reference for its own interfaces, so that path
// returns before AddRef.
HRESULT ServerObject::QueryInterface(const Guid& iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (iid == IID_IUnknown || iid == IID_IDispatch || (!m_class.interfaceId.isNull() && iid == m_class.interfaceId))
        *object = static_cast<IDispatch*>(this);
    else if (iid == IID_IEventSource)
        *object = static_cast<IEventSource*>(this);
    else if (iid == IID_IProvideClassInfo)
        *object = static_cast<IProvideClassInfo*>(this);
    else if (iid == IID_IProvideWidget && m_class.metaObject
             && m_class.metaObject->inherits(&QWidget::staticMetaObject))
        *object = static_cast<IProvideWidget*>(this);
    else if (m_aggregate)
        return m_aggregate->queryInterface(iid, object);
    else
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

ULONG ServerObject::AddRef()
{
    return ++m_references;
}

ULONG ServerObject::Release()
{
    // Kept in a local because the object may be gone by the return. m_dying makes the first drop
    // to 0 final: a reference taken and released during destruction cannot start a second
    // deletion.
    const ULONG left = --m_references;
    if (left == 0 && !m_dying) {
        m_dying = true;
        if (m_delivering > 0) {
            // The last reference went while sinks heard events: the
            // delivery is still on the stack, inside an event of the
            // forwarder that deletion would take away under it.
            QTimer::singleShot(0, [this] { delete this; });
        } else {
            delete this;
        }
    }
    return left;
}

// The first name is the member, the others are its parameters, answered by position: for
// parameters x and y, the names {method, y} give {member id, 1}. An unknown name does not stop the
// loop, so ids needs room for names.size() entries.
HRESULT ServerObject::GetIDsOfNames(const QStringList& names, DISPID* ids)
{
    if (!ids)
        return E_POINTER;
    if (names.isEmpty())
        return E_INVALIDARG;
    const DISPID member = m_class.memberId(names.first());
    ids[0] = member;
    bool known = member != DISPID_UNKNOWN;
    const Method* method = m_class.method(member);
    for (qsizetype i = 1; i < names.size(); ++i) {
        const int p = method ? method->parameterIndex(names[i]) : -1;
        ids[i] = p < 0 ? DISPID_UNKNOWN : p;
        known = known && p >= 0;
    }
    return known ? S_OK : DISP_E_UNKNOWNNAME;
}

HRESULT ServerObject::Invoke(DISPID member, WORD flags, QVariantList& args, QVariant* result)
{
    if (result)
        *result = QVariant();
    QObject* object = m_object.data();
    if (!object)
        return E_UNEXPECTED;
    if (object->thread() != QThread::currentThread())
        return RPC_E_WRONG_THREAD;
    // Covers property access as well as methods: a change signal that a setter emits reaches the
    // sinks only after the write is over.
    CallScope scope(this);
    if (const Property* property = m_class.property(member))
        return accessProperty(object, *property, flags, args, result);
    if (const Method* method = m_class.method(member)) {
        if (!(flags & DISPATCH_METHOD))
            return DISP_E_MEMBERNOTFOUND;
        return call(object, *method, args, result);
    }
    return DISP_E_MEMBERNOTFOUND;
}

// A put flag wins when get is set too. DISPATCH_METHOD also reads a property, provided that no
// arguments are given.
HRESULT ServerObject::accessProperty(QObject* object, const Property& property, WORD flags, QVariantList& args,
                                     QVariant* result)
{
    const QMetaProperty meta = m_class.metaObject->property(property.index);
    if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
        if (property.readOnly)
            return DISP_E_MEMBERNOTFOUND;
        if (args.size() != 1)
            return DISP_E_BADPARAMCOUNT;
        QVariant value;
        if (const HRESULT hr = convertArgument(args.first(), meta.metaType(), &value); FAILED(hr))
            return hr;
        if (const auto* bindable = qobject_cast<QAxBindable*>(object)) {
            if (const HRESULT hr = bindable->boundProperty(meta, &value); FAILED(hr))
                return hr;
        }
        return meta.write(object, value) ? S_OK : DISP_E_TYPEMISMATCH;
    }
    if (flags & (DISPATCH_PROPERTYGET | DISPATCH_METHOD)) {
        if (!args.isEmpty())
            return DISP_E_BADPARAMCOUNT;
        if (result)
            *result = convertResult(meta.read(object));
        return S_OK;
    }
    return DISP_E_MEMBERNOTFOUND;
}

// Works on converted copies and touches args only after the method has run, so a refused call
// leaves the host's arguments as they were. The argument count picks the meta-method, as argv must
// match its parameters exactly.
HRESULT ServerObject::call(QObject* object, const Method& method, QVariantList& args, QVariant* result)
{
    const qsizetype count = args.size();
    const int index = method.methodIndex(int(count));
    if (index < 0)
        return DISP_E_BADPARAMCOUNT;

    QVarLengthArray<QVariant, 8> values(count);
    QVarLengthArray<void*, 8> pointees(count);
    QVarLengthArray<void*, 9> argv(count + 1);
    for (qsizetype i = 0; i < count; ++i) {
        const Parameter& p = method.parameters[i];
        if (p.byReference && !args[i].isValid())
            values[i] = QVariant(p.metaType);
        else if (const HRESULT hr = convertArgument(args[i], p.metaType, &values[i]); FAILED(hr))
            return hr;
    }
    if (const auto* bindable = qobject_cast<QAxBindable*>(object)) {
        const QMetaMethod meta = object->metaObject()->method(index);
        HRESULT hr = bindable->checkArguments(meta, values.data(), count);
        if (SUCCEEDED(hr))
            hr = bindable->boundArguments(meta, values.data(), count);
        if (FAILED(hr))
            return hr;
    }
    // Pointers into the values once they are final: bounding one may have
    // replaced it.
    for (qsizetype i = 0; i < count; ++i) {
        // argv holds the address of each parameter, and a by-reference parameter is itself a
        // pointer. Its entry therefore leads to pointees[i] and from there to the value, which the
        // method changes in place.
        if (method.parameters[i].byReference) {
            pointees[i] = values[i].data();
            argv[i + 1] = &pointees[i];
        } else {
            argv[i + 1] = values[i].data();
        }
    }
    QVariant returned;
    // Entry 0 receives the return value. For a method without one it stays null, and result keeps
    // the empty value from Invoke.
    argv[0] = nullptr;
    if (method.returnMetaType.isValid()) {
        returned = QVariant(method.returnMetaType);
        argv[0] = returned.data();
    }

    QMetaObject::metacall(object, QMetaObject::InvokeMetaMethod, index, argv.data());

    for (qsizetype i = 0; i < count; ++i) {
        if (method.parameters[i].byReference)
            args[i] = convertResult(values[i]);
    }
    if (result && returned.isValid())
        *result = convertResult(returned);
    return S_OK;
}

// Asks for the class's own events interface first, then for IEventSink, and uses either answer as
// an IEventSink. The reference gained belongs to the connection until Unadvise or the destructor
// releases it.
HRESULT ServerObject::Advise(IUnknown* sink, DWORD* cookie)
{
    if (!sink || !cookie)
        return E_POINTER;
    *cookie = 0;
    void* events = nullptr;
    if (m_class.eventsId.isNull() || FAILED(sink->QueryInterface(m_class.eventsId, &events)) || !events) {
        events = nullptr;
        if (FAILED(sink->QueryInterface(IID_IEventSink, &events)) || !events)
            return CONNECT_E_CANNOTCONNECT;
    }
    const DWORD added = m_nextCookie++;
    m_connections.append({ added, static_cast<IEventSink*>(events) });
    *cookie = added;
    return S_OK;
}

HRESULT ServerObject::Unadvise(DWORD cookie)
{
    for (qsizetype i = 0; i < m_connections.size(); ++i) {
        if (m_connections[i].cookie == cookie) {
            IEventSink* sink = m_connections.takeAt(i).sink;
            sink->Release();
            return S_OK;
        }
    }
    return CONNECT_E_NOCONNECTION;
}

namespace {

MemberDescription describe(MemberDescription::Kind kind, const Method& m)
{
    MemberDescription d;
    d.kind = kind;
    d.id = m.id;
    d.name = m.name;
    d.type = m.returnType;
    d.requiredParameters = m.minArguments();
    for (const Parameter& p : m.parameters)
        d.parameters.append(p.name);
    return d;
}

} // namespace

// Drops what the caller's list held. CDispatch::advise takes from the event entries the names it
// gives a C host's events.
HRESULT ServerObject::GetClassInfo(QString* className, QList<MemberDescription>* members)
{
    if (!className || !members)
        return E_POINTER;
    *className = m_class.name;
    members->clear();
    members->reserve(m_class.properties.size() + m_class.methods.size() + m_class.events.size());
    for (const Property& p : m_class.properties) {
        MemberDescription d;
        d.kind = MemberDescription::Property;
        d.id = p.id;
        d.name = p.name;
        d.type = p.type;
        d.readOnly = p.readOnly;
        members->append(d);
    }
    for (const Method& m : m_class.methods)
        members->append(describe(MemberDescription::Method, m));
    for (const Method& e : m_class.events)
        members->append(describe(MemberDescription::Event, e));
    return S_OK;
}

HRESULT ServerObject::GetWidget(QWidget** widget)
{
    if (!widget)
        return E_POINTER;
    *widget = qobject_cast<QWidget*>(m_object.data());
    return *widget ? S_OK : E_UNEXPECTED;
}

// event is a position in the class's event list, not a DISPID. The parameters start at
// arguments[1], after the return slot, and are copied because the pointers hold only during the
// emission.
void ServerObject::fire(int event, void** arguments)
{
    if (m_dying || event < 0 || event >= m_class.events.size())
        return;
    const Method& e = m_class.events[event];
    QVariantList args;
    args.reserve(e.parameters.size());
    for (qsizetype i = 0; i < e.parameters.size(); ++i)
        args.append(convertResult(QVariant(e.parameters[i].metaType, arguments[i + 1])));
    m_pending.append({ event, std::move(args) });
    postDelivery();
}

void ServerObject::postDelivery()
{
    if (m_deliveryPosted || !m_forwarder)
        return;
    m_deliveryPosted = true;
    // Posted to the forwarder, which goes first when the object dies: what
    // is still queued then is dropped with it.
    QMetaObject::invokeMethod(m_forwarder.get(), [this] { deliverPending(); }, Qt::QueuedConnection);
}

void ServerObject::deliverPending()
{
    // Cleared before the checks below, so that whoever ends the wait can post again: the outermost
    // CallScope, or the outer delivery if events are left.
    m_deliveryPosted = false;
    // Inside a call, or inside a sink that runs an event loop of its own:
    // the queue waits until that is over, so that no sink hears an event
    // out of order or in the middle of a change.
    if (m_dying || m_calls > 0 || m_delivering > 0)
        return;
    // Only what was queued before this turn. Once the host has let go
    // (only this delivery's reference is left), nobody wants the rest.
    qsizetype due = m_pending.size();
    ++m_delivering;
    AddRef();
    // With three events queued, due is 3. A fourth that a sink causes meanwhile stays for the next
    // turn, so events causing each other cannot hold up the event loop.
    while (due-- > 0 && !m_pending.isEmpty() && m_references > 1) {
        const PendingEvent next = m_pending.takeFirst();
        deliver(next.event, next.args);
    }
    if (!m_pending.isEmpty())
        postDelivery();
    // The last reference may go here; deletion then waits for the event
    // loop, since this runs inside an event of the forwarder it deletes.
    Release();
    // Must come after Release(), which only schedules the deletion while this count is above 0;
    // the object is therefore still there to be changed.
    --m_delivering;
}

void ServerObject::deliver(int event, const QVariantList& args)
{
    const DISPID id = m_class.events[event].id;
    // Sinks may unadvise, advise or drop the last reference while they are
    // called; only those still advised hear the event.
    const QList<Connection> snapshot = m_connections;
    for (const Connection& c : snapshot) {
        const bool advised = std::any_of(m_connections.cbegin(), m_connections.cend(),
                                         [&c](const Connection& now) { return now.cookie == c.cookie; });
        if (!advised)
            continue;
        // A sink may unadvise itself inside Invoke and so lose the connection's reference; this
        // one keeps it alive until the call returns.
        c.sink->AddRef();
        c.sink->Invoke(id, args);
        c.sink->Release();
    }
}

} // namespace ax
