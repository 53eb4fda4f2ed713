/*
 * Answers for IObjectSafety as part of a larger object. The three IUnknown methods forward to the
 * controlling object, so identity and lifetime are shared with it, while the lower-case
 * queryInterface hands out the one interface implemented here.
 */
#include "control/ObjectSafetyImpl.h"

namespace {

constexpr DWORD safeOptions = INTERFACESAFE_FOR_UNTRUSTED_CALLER | INTERFACESAFE_FOR_UNTRUSTED_DATA;

} // namespace

HRESULT ObjectSafetyImpl::queryInterface(const Guid& iid, void** iface)
{
    if (!iface)
        return E_POINTER;
    *iface = nullptr;
    if (iid != IID_IObjectSafety)
        return E_NOINTERFACE;
    *iface = static_cast<IObjectSafety*>(this);
    // The caller receives a counted reference, and the count is the controlling object's.
    AddRef();
    return S_OK;
}

ObjectSafetyImpl::~ObjectSafetyImpl() = default;

HRESULT ObjectSafetyImpl::QueryInterface(const Guid& iid, void** object)
{
    return controllingUnknown()->QueryInterface(iid, object);
}

ULONG ObjectSafetyImpl::AddRef()
{
    return controllingUnknown()->AddRef();
}

ULONG ObjectSafetyImpl::Release()
{
    return controllingUnknown()->Release();
}

HRESULT ObjectSafetyImpl::GetInterfaceSafetyOptions(const Guid&, DWORD* supported, DWORD* enabled)
{
    if (!supported || !enabled)
        return E_POINTER;
    *supported = safeOptions;
    *enabled = safeOptions;
    return S_OK;
}

HRESULT ObjectSafetyImpl::SetInterfaceSafetyOptions(const Guid&, DWORD, DWORD)
{
    return S_OK;
}
