// The exports of the test control library, over the component layer as a
// real control library has them. DllRegisterServer and DllUnregisterServer
// are left out on purpose, so hosts meet a library that lacks an export.

#include "control/com/Exports.h"
#include "control/com/QAxFactory.h"
#include "control/com/ServerModule.h"
#include "tests/app/HostedControl.h"
#include "tests/app/HostedControlIds.h"

#include <type_traits>

#define HOSTED_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

QAxFactory& factory()
{
    static QAxDefaultFactory<HostedControl> instance(QStringLiteral("HostedControl"), hostedClassId,
                                                     hostedInterfaceId, hostedEventsId, hostedLibraryId,
                                                     hostedAppId);
    return instance;
}

} // namespace

HOSTED_EXPORT HRESULT DllGetClassObject(const Guid& classId, const Guid& iid, void** object)
{
    return ax::ServerModule::getClassObject(factory(), classId, iid, object);
}

HOSTED_EXPORT HRESULT DllCanUnloadNow()
{
    return ax::ServerModule::canUnloadNow();
}

HOSTED_EXPORT HRESULT DumpIDL(const QString& outputFile)
{
    return ax::ServerModule::dumpIdl(factory(), outputFile);
}

static_assert(std::is_same_v<decltype(&DllGetClassObject), ax::exports::DllGetClassObject>);
static_assert(std::is_same_v<decltype(&DllCanUnloadNow), ax::exports::DllCanUnloadNow>);
static_assert(std::is_same_v<decltype(&DumpIDL), ax::exports::DumpIDL>);
