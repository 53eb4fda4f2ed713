/*
 * Turns an event's Qt arguments into C values and passes them to the host's callback. Invoke looks
 * up the event's name in the table given at construction and calls the callback before it returns,
 * so the values and their texts last just that long.
 */
#include "control/com/CEventSink.h"

#include "control/com/CDispatch.h"

#include <QList>
#include <QVarLengthArray>

#include <utility>

namespace ax {

CEventSink::CEventSink(SonatrixEventCallback callback, void* context, QHash<DISPID, QByteArray> names)
    : m_callback(callback)
    , m_context(context)
    , m_names(std::move(names))
{
}

HRESULT CEventSink::QueryInterface(const Guid& iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (iid != IID_IUnknown && iid != IID_IEventSink)
        return E_NOINTERFACE;
    *object = static_cast<IEventSink*>(this);
    AddRef();
    return S_OK;
}

ULONG CEventSink::AddRef()
{
    return ++m_references;
}

ULONG CEventSink::Release()
{
    // Kept in a local, since the member is gone after the delete.
    const ULONG left = --m_references;
    if (left == 0)
        delete this;
    return left;
}

HRESULT CEventSink::Invoke(DISPID event, const QVariantList& args)
{
    // The texts are sized before the values point into them, so that none
    // moves while the callback reads it.
    QList<QByteArray> texts(args.size());
    QVarLengthArray<SonatrixVariant, 4> values(args.size());
    for (qsizetype i = 0; i < args.size(); ++i)
        values[i] = CDispatch::toC(args[i], &texts[i]);
    // An event missing from the table still reaches the callback, with an empty name rather than
    // null.
    const QByteArray name = m_names.value(event);
    m_callback(m_context, event, name.constData(), values.data(), int32_t(values.size()));
    return S_OK;
}

} // namespace ax
