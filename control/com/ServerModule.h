#pragma once

#include "control/com/Com.h"

#include <QString>

class QAxFactory;

namespace ax {

// The work behind the library's exported entry points, for the classes of
// one factory. The exports only pick the factory and pass their arguments.
class ServerModule {
public:
    // The class object for classId (which must be a served class) as iid.
    // CLASS_E_CLASSNOTAVAILABLE for any other class.
    static HRESULT getClassObject(QAxFactory& factory, const Guid& classId, const Guid& iid, void** object);
    // S_OK when no object and no lock is alive, S_FALSE otherwise.
    static HRESULT canUnloadNow();
    // Records every served class with its ProgID and type library in the
    // registry file; SELFREG_E_CLASS when the file cannot be written.
    static HRESULT registerServer(const QAxFactory& factory, const QString& libraryPath, const QString& version,
                                  const QString& registryFile);
    static HRESULT unregisterServer(const QAxFactory& factory, const QString& registryFile);
    // Writes the interface definition of the factory's classes (atomically);
    // E_FAIL when the file cannot be written.
    static HRESULT dumpIdl(const QAxFactory& factory, const QString& outputFile);
};

} // namespace ax
