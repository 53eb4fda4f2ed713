// The exports of libsonatrix. The five every control library has, over the
// component layer, and two of this library's own: its version information
// and the host's say over cache directories.
//
// The library brings no Qt application of its own: the host creates the
// QApplication and runs its event loop on the thread it creates controls
// on, as it would provide the message loop of any in-process control.
// Without one the class object refuses to create a control.

#include "control/CacheDirectoryPolicy.h"
#include "control/LibraryInfo.h"
#include "control/SonatrixFactory.h"
#include "control/com/Exports.h"
#include "control/com/Registry.h"
#include "control/com/ServerModule.h"

#include <QFile>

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

static_assert(std::is_same_v<decltype(&DllGetClassObject), ax::exports::DllGetClassObject>);
static_assert(std::is_same_v<decltype(&DllCanUnloadNow), ax::exports::DllCanUnloadNow>);
static_assert(std::is_same_v<decltype(&DllRegisterServer), ax::exports::DllRegisterServer>);
static_assert(std::is_same_v<decltype(&DllUnregisterServer), ax::exports::DllUnregisterServer>);
static_assert(std::is_same_v<decltype(&DumpIDL), ax::exports::DumpIDL>);
static_assert(std::is_same_v<decltype(&DllGetVersionInfo), libsonatrix::DllGetVersionInfo>);
static_assert(std::is_same_v<decltype(&DllAllowCacheDirectory), libsonatrix::DllAllowCacheDirectory>);
