#pragma once

#include "control/com/Com.h"
#include "control/com/QAxBindable.h"

// Declares the control safe for untrusted callers and untrusted data on
// every interface, so that a page may script it without a prompt. Nothing
// is stored: a host's request to change the options is accepted as is.
//
// Taken into the control's object as its aggregate, which owns it; its
// IUnknown belongs to that object. Threads: the object's.
class ObjectSafetyImpl : public QAxAggregated, public IObjectSafety {
public:
    HRESULT queryInterface(const Guid& iid, void** iface) override;
    ~ObjectSafetyImpl() override;

    HRESULT QueryInterface(const Guid& iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;

    // Both INTERFACESAFE flags, supported and enabled, for any interface.
    HRESULT GetInterfaceSafetyOptions(const Guid& iid, DWORD* supported, DWORD* enabled) override;
    HRESULT SetInterfaceSafetyOptions(const Guid& iid, DWORD mask, DWORD enabled) override;
};
