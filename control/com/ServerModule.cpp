/*
 * Carries out what a host asks of the library as a whole: handing out class objects, telling
 * whether it can be unloaded, registering its classes and writing their interface definition. The
 * functions hold no state; they walk the factory's keys and leave the work to ClassFactory,
 * ModuleLock, Registry and the type library.
 */
#include "control/com/ServerModule.h"

#include "control/com/ClassFactory.h"
#include "control/com/ModuleLock.h"
#include "control/com/QAxFactory.h"
#include "control/com/Registry.h"

#include <QSaveFile>

namespace ax {

HRESULT ServerModule::getClassObject(QAxFactory& factory, const Guid& classId, const Guid& iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (classId.isNull())
        return CLASS_E_CLASSNOTAVAILABLE;
    for (const QString& key : factory.featureList()) {
        if (factory.classID(key) != classId)
            continue;
        // The reference taken here keeps the class factory alive during QueryInterface. Release
        // gives back only that one, so on success the host's own reference remains.
        auto* classFactory = new ClassFactory(factory, key);
        classFactory->AddRef();
        const HRESULT hr = classFactory->QueryInterface(iid, object);
        classFactory->Release();
        return hr;
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT ServerModule::canUnloadNow()
{
    return ModuleLock::canUnload() ? S_OK : S_FALSE;
}

HRESULT ServerModule::registerServer(const QAxFactory& factory, const QString& libraryPath, const QString& version,
                                     const QString& registryFile)
{
    const LibraryAttributes library = factory.libraryAttributes();
    Registry registry(registryFile);
    for (const QString& key : factory.featureList()) {
        ServerRegistration r;
        r.classId = factory.classID(key);
        r.className = key;
        r.progId = factory.progID(key);
        r.appId = factory.appID();
        r.typeLibraryId = factory.typeLibID();
        r.typeLibraryName = library.name;
        // Not padded, unlike the library's help text: version 1.0 is recorded as "1.0".
        r.typeLibraryVersion = QStringLiteral("%1.%2").arg(library.majorVersion).arg(library.minorVersion);
        r.libraryPath = libraryPath;
        r.version = version;
        // Stops at the first failure; classes added before it stay registered.
        if (!registry.add(r))
            return SELFREG_E_CLASS;
    }
    return S_OK;
}

HRESULT ServerModule::unregisterServer(const QAxFactory& factory, const QString& registryFile)
{
    Registry registry(registryFile);
    for (const QString& key : factory.featureList()) {
        // A class that is not registered counts as removed, so unregistering twice succeeds.
        if (!registry.remove(factory.classID(key)))
            return SELFREG_E_CLASS;
    }
    return S_OK;
}

HRESULT ServerModule::dumpIdl(const QAxFactory& factory, const QString& outputFile)
{
    // QSaveFile writes to a temporary file and replaces the target in commit(), so a failure
    // leaves an earlier file as it was. commit() also reports errors of the write() before it,
    // whose result is therefore not checked.
    QSaveFile file(outputFile);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return E_FAIL;
    file.write(factory.typeLibrary().toIdl().toUtf8());
    return file.commit() ? S_OK : E_FAIL;
}

} // namespace ax
