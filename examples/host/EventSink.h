#pragma once

#include <sonatrix/Com.h>

#include <QHash>
#include <QString>
#include <QVariantList>

#include <atomic>
#include <functional>
#include <utility>

// The host's end of the control's event connection: hands each event to
// the host by the name the control's type information gives it.
//
// Reference counted, because the control holds the sink while it is
// advised and may still be inside an event when the host lets go; the host
// calls detach() before it goes. Called on the GUI thread, while the
// control emits.
class EventSink final : public IEventSink {
public:
    using Handler = std::function<void(const QString& name, const QVariantList& args)>;

    // Starts with one reference, the host's.
    EventSink(QHash<DISPID, QString> names, Handler handler)
        : m_names(std::move(names))
        , m_handler(std::move(handler))
    {
    }

    HRESULT QueryInterface(const Guid& iid, void** object) override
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
    ULONG AddRef() override { return ++m_references; }
    ULONG Release() override
    {
        const ULONG left = --m_references;
        if (left == 0)
            delete this;
        return left;
    }

    HRESULT Invoke(DISPID event, const QVariantList& args) override
    {
        if (m_handler)
            m_handler(m_names.value(event), args);
        return S_OK;
    }

    void detach() { m_handler = nullptr; }

private:
    ~EventSink() = default;

    std::atomic<ULONG> m_references { 1 };
    QHash<DISPID, QString> m_names;
    Handler m_handler;
};
