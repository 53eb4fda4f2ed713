// The exports of libsonatrix. The five every control library has, over the
// component layer, and two of this library's own: its version information
// and the host's say over cache directories. Beside them, the C view of
// sonatrix/sonatrix.h: the same in C types, for hosts without Qt.
//
// The host provides the QApplication and runs its event loop on the thread
// it creates controls on, as it would provide the message loop of any
// in-process control; without one the class object refuses to create a
// control. A host that is no Qt program has the library make and run one
// (SonatrixCreateApplication, SonatrixRunEvents).

#include "control/CacheDirectoryPolicy.h"
#include "control/LibraryInfo.h"
#include "control/SonatrixIds.h"
#include "control/SonatrixFactory.h"
#include "control/com/CDispatch.h"
#include "control/com/Exports.h"
#include "control/com/HostApplication.h"
#include "control/com/Registry.h"
#include "control/com/ServerModule.h"

#include <QFile>

#include <algorithm>
#include <cstddef>
#include <type_traits>

#include <dlfcn.h>

#define SONATRIX_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Registrations point hosts at the file they were made from.
QString libraryPath()
{
    Dl_info info {};
    if (!dladdr(reinterpret_cast<void*>(&libraryPath), &info) || !info.dli_fname)
        return QString();
    return QFile::decodeName(info.dli_fname);
}

constexpr Guid guidOf(const SonatrixGuid& g)
{
    return { g.data1, g.data2, g.data3,
             { g.data4[0], g.data4[1], g.data4[2], g.data4[3], g.data4[4], g.data4[5], g.data4[6], g.data4[7] } };
}

} // namespace

SONATRIX_EXPORT HRESULT DllGetClassObject(const Guid& classId, const Guid& iid, void** object)
{
    return ax::ServerModule::getClassObject(sonatrixFactory(), classId, iid, object);
}

SONATRIX_EXPORT HRESULT DllCanUnloadNow()
{
    return ax::ServerModule::canUnloadNow();
}

SONATRIX_EXPORT HRESULT DllRegisterServer()
{
    return ax::ServerModule::registerServer(sonatrixFactory(), libraryPath(), libraryVersion(),
                                            ax::Registry::defaultFilePath());
}

SONATRIX_EXPORT HRESULT DllUnregisterServer()
{
    return ax::ServerModule::unregisterServer(sonatrixFactory(), ax::Registry::defaultFilePath());
}

SONATRIX_EXPORT HRESULT DumpIDL(const QString& outputFile)
{
    return ax::ServerModule::dumpIdl(sonatrixFactory(), outputFile);
}

SONATRIX_EXPORT HRESULT DllGetVersionInfo(LibraryVersionInfo* info)
{
    if (!info)
        return E_POINTER;
    *info = libraryVersionInfo();
    return S_OK;
}

SONATRIX_EXPORT HRESULT DllAllowCacheDirectory(const QString& directory)
{
    return CacheDirectoryPolicy::allow(directory) ? S_OK : E_INVALIDARG;
}

// DllGetClassObject in C types: a C host that called the C++ entry would
// reach it through a function type other than its own.
SONATRIX_EXPORT HRESULT SonatrixGetClassObject(const SonatrixGuid* classId, const SonatrixGuid* iid, void** object)
{
    if (object)
        *object = nullptr;
    if (!classId || !iid || !object)
        return E_POINTER;
    return DllGetClassObject(guidOf(*classId), guidOf(*iid), object);
}

SONATRIX_EXPORT HRESULT SonatrixGetVersion(uint16_t* version)
{
    if (!version)
        return E_POINTER;
    const LibraryVersionInfo info = libraryVersionInfo();
    std::copy(info.fileVersion.begin(), info.fileVersion.end(), version);
    return S_OK;
}

SONATRIX_EXPORT HRESULT SonatrixDumpIDL(const char* outputFile)
{
    if (!outputFile)
        return E_POINTER;
    return DumpIDL(QFile::decodeName(outputFile));
}

SONATRIX_EXPORT HRESULT SonatrixAllowCacheDirectory(const char* directory)
{
    if (!directory)
        return E_POINTER;
    return DllAllowCacheDirectory(QFile::decodeName(directory));
}

SONATRIX_EXPORT HRESULT SonatrixCreateApplication()
{
    return ax::HostApplication::create();
}

SONATRIX_EXPORT HRESULT SonatrixRunEvents(int32_t timeoutMs)
{
    return ax::HostApplication::run(timeoutMs);
}

SONATRIX_EXPORT HRESULT SonatrixQuitEvents()
{
    return ax::HostApplication::quit();
}

SONATRIX_EXPORT HRESULT SonatrixDestroyApplication()
{
    return ax::HostApplication::destroy();
}

// A C host holds the control as its IUnknown, laid out as SonatrixUnknown.
SONATRIX_EXPORT HRESULT SonatrixInvoke(SonatrixUnknown* object, const char* member, uint16_t flags,
                                       SonatrixVariant* args, int32_t count, SonatrixVariant* result)
{
    return ax::CDispatch::invoke(reinterpret_cast<IUnknown*>(object), member, flags, args, count, result);
}

SONATRIX_EXPORT HRESULT SonatrixAdvise(SonatrixUnknown* object, SonatrixEventCallback callback, void* context,
                                       uint32_t* cookie)
{
    return ax::CDispatch::advise(reinterpret_cast<IUnknown*>(object), callback, context, cookie);
}

SONATRIX_EXPORT HRESULT SonatrixUnadvise(SonatrixUnknown* object, uint32_t cookie)
{
    return ax::CDispatch::unadvise(reinterpret_cast<IUnknown*>(object), cookie);
}

static_assert(std::is_same_v<decltype(&DllGetClassObject), ax::exports::DllGetClassObject>);
static_assert(std::is_same_v<decltype(&DllCanUnloadNow), ax::exports::DllCanUnloadNow>);
static_assert(std::is_same_v<decltype(&DllRegisterServer), ax::exports::DllRegisterServer>);
static_assert(std::is_same_v<decltype(&DllUnregisterServer), ax::exports::DllUnregisterServer>);
static_assert(std::is_same_v<decltype(&DumpIDL), ax::exports::DumpIDL>);
static_assert(std::is_same_v<decltype(&DllGetVersionInfo), libsonatrix::DllGetVersionInfo>);
static_assert(std::is_same_v<decltype(&DllAllowCacheDirectory), libsonatrix::DllAllowCacheDirectory>);

// The C view names the same entries with the same types.
static_assert(std::is_same_v<decltype(&DllCanUnloadNow), SonatrixDllCanUnloadNowFn>);
static_assert(std::is_same_v<decltype(&DllRegisterServer), SonatrixDllRegisterServerFn>);
static_assert(std::is_same_v<decltype(&DllUnregisterServer), SonatrixDllUnregisterServerFn>);
static_assert(std::is_same_v<decltype(&SonatrixGetClassObject), SonatrixGetClassObjectFn>);
static_assert(std::is_same_v<decltype(&SonatrixGetVersion), SonatrixGetVersionFn>);
static_assert(std::is_same_v<decltype(&SonatrixDumpIDL), SonatrixDumpIDLFn>);
static_assert(std::is_same_v<decltype(&SonatrixAllowCacheDirectory), SonatrixAllowCacheDirectoryFn>);
static_assert(std::is_same_v<decltype(&SonatrixCreateApplication), SonatrixCreateApplicationFn>);
static_assert(std::is_same_v<decltype(&SonatrixRunEvents), SonatrixRunEventsFn>);
static_assert(std::is_same_v<decltype(&SonatrixQuitEvents), SonatrixQuitEventsFn>);
static_assert(std::is_same_v<decltype(&SonatrixDestroyApplication), SonatrixDestroyApplicationFn>);
static_assert(std::is_same_v<decltype(&SonatrixInvoke), SonatrixInvokeFn>);
static_assert(std::is_same_v<decltype(&SonatrixAdvise), SonatrixAdviseFn>);
static_assert(std::is_same_v<decltype(&SonatrixUnadvise), SonatrixUnadviseFn>);

// The C view's identifiers, layouts and codes are those of the C++ ones.

static_assert(sizeof(SonatrixGuid) == sizeof(Guid) && offsetof(SonatrixGuid, data4) == offsetof(Guid, data4));
// Hosts in other languages spell the value out field by field (events.py
// does): its layout on 64-bit targets is part of the ABI.
static_assert(sizeof(void*) != 8
              || (sizeof(SonatrixVariant) == 24 && offsetof(SonatrixVariant, intValue) == 4
                  && offsetof(SonatrixVariant, doubleValue) == 8 && offsetof(SonatrixVariant, text) == 16));
static_assert(guidOf(SonatrixGuid SONATRIX_CLASS_ID) == sonatrixClassId);
static_assert(guidOf(SonatrixGuid SONATRIX_INTERFACE_ID) == sonatrixInterfaceId);
static_assert(guidOf(SonatrixGuid SONATRIX_EVENTS_ID) == sonatrixEventsId);
static_assert(guidOf(SonatrixGuid SONATRIX_TYPE_LIBRARY_ID) == sonatrixTypeLibraryId);
static_assert(guidOf(SonatrixGuid SONATRIX_APP_ID) == sonatrixAppId);
static_assert(guidOf(SonatrixGuid SONATRIX_IID_IUNKNOWN) == IID_IUnknown);
static_assert(guidOf(SonatrixGuid SONATRIX_IID_ICLASSFACTORY) == IID_IClassFactory);
static_assert(guidOf(SonatrixGuid SONATRIX_IID_IOBJECTSAFETY) == IID_IObjectSafety);
static_assert(guidOf(SonatrixGuid SONATRIX_IID_IDISPATCH) == IID_IDispatch);
static_assert(SONATRIX_S_OK == S_OK && SONATRIX_S_FALSE == S_FALSE && SONATRIX_E_NOTIMPL == E_NOTIMPL
              && SONATRIX_E_NOINTERFACE == E_NOINTERFACE && SONATRIX_E_POINTER == E_POINTER
              && SONATRIX_E_FAIL == E_FAIL && SONATRIX_E_UNEXPECTED == E_UNEXPECTED
              && SONATRIX_E_INVALIDARG == E_INVALIDARG && SONATRIX_DISP_E_MEMBERNOTFOUND == DISP_E_MEMBERNOTFOUND
              && SONATRIX_DISP_E_TYPEMISMATCH == DISP_E_TYPEMISMATCH
              && SONATRIX_DISP_E_UNKNOWNNAME == DISP_E_UNKNOWNNAME && SONATRIX_DISP_E_OVERFLOW == DISP_E_OVERFLOW
              && SONATRIX_DISP_E_BADPARAMCOUNT == DISP_E_BADPARAMCOUNT
              && SONATRIX_CLASS_E_NOAGGREGATION == CLASS_E_NOAGGREGATION
              && SONATRIX_CLASS_E_CLASSNOTAVAILABLE == CLASS_E_CLASSNOTAVAILABLE
              && SONATRIX_CONNECT_E_NOCONNECTION == CONNECT_E_NOCONNECTION
              && SONATRIX_CONNECT_E_CANNOTCONNECT == CONNECT_E_CANNOTCONNECT
              && SONATRIX_SELFREG_E_TYPELIB == SELFREG_E_TYPELIB && SONATRIX_SELFREG_E_CLASS == SELFREG_E_CLASS
              && SONATRIX_RPC_E_WRONG_THREAD == RPC_E_WRONG_THREAD);
static_assert(SONATRIX_DISPATCH_METHOD == DISPATCH_METHOD && SONATRIX_DISPATCH_PROPERTYGET == DISPATCH_PROPERTYGET
              && SONATRIX_DISPATCH_PROPERTYPUT == DISPATCH_PROPERTYPUT);
static_assert(SONATRIX_INTERFACESAFE_FOR_UNTRUSTED_CALLER == INTERFACESAFE_FOR_UNTRUSTED_CALLER
              && SONATRIX_INTERFACESAFE_FOR_UNTRUSTED_DATA == INTERFACESAFE_FOR_UNTRUSTED_DATA);
