#pragma once

#include "control/com/Com.h"
#include "sonatrix/sonatrix.h"

#include <QByteArray>
#include <QHash>

#include <atomic>

namespace ax {

// An event sink for a host without Qt types: hands each event to a C
// function with the event's name and its arguments as C values, the texts
// valid during the call.
//
// Reference counted: the event source holds it while advised. Called on the
// object's thread, while the object emits.
class CEventSink final : public IEventSink {
public:
    // Starts with one reference, the creator's. names: the event names by
    // identifier, in UTF-8.
    CEventSink(SonatrixEventCallback callback, void* context, QHash<DISPID, QByteArray> names);

    CEventSink(const CEventSink&) = delete;
    CEventSink& operator=(const CEventSink&) = delete;

    HRESULT QueryInterface(const Guid& iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;

    HRESULT Invoke(DISPID event, const QVariantList& args) override;

private:
    ~CEventSink() = default;

    std::atomic<ULONG> m_references { 1 };
    SonatrixEventCallback m_callback;
    void* m_context;
    QHash<DISPID, QByteArray> m_names;
};

} // namespace ax
