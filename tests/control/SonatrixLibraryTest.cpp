/*
 * Checks the class factory and the entry points a host looks up in the library: class object,
 * unloading, object safety, registration and version. The first two tests use the factory and the
 * control class directly, the others go through exports fetched by name with libraryEntry. The
 * loaded library keeps its state between tests run in one process, so a test that takes references
 * or locks must give them back before it ends, or a later canUnloadNow check fails. The
 * registration tests point XDG_DATA_HOME at a temporary directory, so they write there and not
 * into the user's own data.
 */
#include "tests/control/ScopedEnvironment.h"
#include "tests/control/SonatrixHost.h"

#include "control/LibraryInfo.h"
#include "control/ObjectSafetyImpl.h"
#include "control/SonatrixFactory.h"
#include "control/com/Registry.h"

#include <QFileInfo>

#include <memory>

using namespace sonatrixtest;

namespace {

// Yields the function and does not call it, hence the two pairs of parentheses where it is used.
// canUnloadNow below calls its export at once and yields the result.
const auto getClassObject = [] { return libraryEntry<ax::exports::DllGetClassObject>(ax::exports::getClassObjectName); };
const auto canUnloadNow = [] { return libraryEntry<ax::exports::DllCanUnloadNow>(ax::exports::canUnloadNowName)(); };

// The caller owns the returned reference and must release it, since the library reports S_FALSE
// for as long as it is held. The result stays null if the export does not fill it in.
IClassFactory* classFactory()
{
    IClassFactory* factory = nullptr;
    EXPECT_EQ(getClassObject()(sonatrixClassId, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    return factory;
}

} // namespace

TEST(SonatrixFactory, AnswersForSonatrixOnly)
{
    QAxDefaultFactory<sonatrix>& factory = sonatrixFactory();
    EXPECT_EQ(factory.featureList(), QStringList { "sonatrix" });
    EXPECT_EQ(factory.metaObject("sonatrix"), &sonatrix::staticMetaObject);
    EXPECT_EQ(factory.classID("sonatrix"), sonatrixClassId);
    EXPECT_EQ(factory.interfaceID("sonatrix"), sonatrixInterfaceId);
    EXPECT_EQ(factory.eventsID("sonatrix"), sonatrixEventsId);
    EXPECT_EQ(factory.typeLibID(), sonatrixTypeLibraryId);
    EXPECT_EQ(factory.appID(), sonatrixAppId);
    const QList<Guid> ids = { sonatrixClassId, sonatrixInterfaceId, sonatrixEventsId, sonatrixTypeLibraryId, sonatrixAppId };
    // A set drops duplicates, so a size of 5 proves that no two of the identifiers are equal.
    EXPECT_EQ(QSet<Guid>(ids.begin(), ids.end()).size(), 5);

    // The new object has no parent, as checked below, so deleting it is left to the caller.
    std::unique_ptr<QObject> created(factory.createObject("sonatrix"));
    ASSERT_NE(qobject_cast<sonatrix*>(created.get()), nullptr);
    EXPECT_EQ(created->parent(), nullptr);

    // Feature names are matched exactly: the capitalised spelling, the base class and the null
    // name are all refused. Member names in dispatch calls, by contrast, ignore letter case.
    for (const QString& other : { QStringLiteral("Player"), QStringLiteral("Sonatrix"), QString() }) {
        SCOPED_TRACE(other.toStdString());
        EXPECT_EQ(factory.createObject(other), nullptr);
        EXPECT_EQ(factory.metaObject(other), nullptr);
        EXPECT_TRUE(factory.classID(other).isNull());
        EXPECT_TRUE(factory.interfaceID(other).isNull());
        EXPECT_TRUE(factory.eventsID(other).isNull());
    }
}

TEST(Sonatrix, IsThePlayerWithABindablePartAndNothingOfItsOwn)
{
    sonatrix control;
    const QMetaObject* meta = control.metaObject();
    EXPECT_STREQ(meta->className(), "sonatrix");
    EXPECT_EQ(meta->superClass(), &Player::staticMetaObject);
    // This count includes the base classes, so zero means none in the whole chain. For methods and
    // properties the offset is the number inherited: with 90 inherited methods and none added,
    // count and offset are both 90.
    EXPECT_EQ(meta->classInfoCount(), 0);
    EXPECT_EQ(meta->methodCount(), meta->methodOffset());
    EXPECT_EQ(meta->propertyCount(), meta->propertyOffset());

    QObject* object = &control;
    // QAxBindable is a second base and no QObject, so its part may lie at another address than the
    // object. The casts must return that adjusted address, which static_cast gives here for
    // comparison.
    EXPECT_EQ(qobject_cast<QAxBindable*>(object), static_cast<QAxBindable*>(&control));
    EXPECT_EQ(object->qt_metacast("QAxBindable"), static_cast<QAxBindable*>(&control));
    EXPECT_EQ(qobject_cast<Player*>(object), static_cast<Player*>(&control));
    EXPECT_EQ(object->qt_metacast("sonatrix"), &control);

    // The aggregate is deleted here by the caller; the control does not get it back.
    std::unique_ptr<QAxAggregated> aggregate(control.createAggregate());
    EXPECT_NE(dynamic_cast<ObjectSafetyImpl*>(aggregate.get()), nullptr);
}

TEST(SonatrixLibrary, GivesTheClassObjectForItsClassOnly)
{
    // Starts out non-null, so the first refusal shows that the export itself clears the pointer
    // when it fails.
    void* object = reinterpret_cast<void*>(1);
    for (const Guid& other : { sonatrixInterfaceId, sonatrixEventsId, sonatrixTypeLibraryId, Guid {} }) {
        EXPECT_EQ(getClassObject()(other, IID_IClassFactory, &object), CLASS_E_CLASSNOTAVAILABLE);
        EXPECT_EQ(object, nullptr);
    }
    EXPECT_EQ(getClassObject()(sonatrixClassId, IID_IClassFactory, nullptr), E_POINTER);
    // The refused requests must not leave anything alive that would keep the library loaded.
    EXPECT_EQ(canUnloadNow(), S_OK);
}

TEST(SonatrixLibrary, CanUnloadOnlyWithNoObjectAndNoLockAlive)
{
    // The S_FALSE results below prove something only if nothing is alive at the start.
    ASSERT_EQ(canUnloadNow(), S_OK);
    IClassFactory* factory = classFactory();
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(canUnloadNow(), S_FALSE);
    // The lock belongs to the library and not to the factory it was taken through. It outlasts
    // that factory's release, and a second factory can drop it further down.
    ASSERT_EQ(factory->LockServer(true), S_OK);
    factory->Release();
    EXPECT_EQ(canUnloadNow(), S_FALSE); // the lock alone keeps it

    factory = classFactory();
    IDispatch* control = nullptr;
    // The control is created before the lock is dropped, so the library is held throughout. Once
    // lock and factory are gone, only the control is left to hold it.
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&control)), S_OK);
    ASSERT_EQ(factory->LockServer(false), S_OK);
    factory->Release();
    EXPECT_EQ(canUnloadNow(), S_FALSE); // the control alone keeps it
    control->Release();
    EXPECT_EQ(canUnloadNow(), S_OK);

    factory = classFactory();
    // A drop without a lock is refused, and the S_OK after the release shows that the failed call
    // left nothing counted.
    EXPECT_EQ(factory->LockServer(false), E_UNEXPECTED); // no lock left to drop
    factory->Release();
    EXPECT_EQ(canUnloadNow(), S_OK);
}

TEST(SonatrixLibrary, DeclaresItselfSafeForScriptingOnEveryInterface)
{
    IClassFactory* factory = classFactory();
    IObjectSafety* safety = nullptr;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IObjectSafety, reinterpret_cast<void**>(&safety)), S_OK);
    factory->Release();

    // An identifier that no interface here has. The options calls accept it like any other, while
    // QueryInterface further down must refuse it.
    const Guid someInterface { 0x12345678, 0x9ABC, 0xDEF0, { 1, 2, 3, 4, 5, 6, 7, 8 } };
    for (const Guid& iid : { IID_IDispatch, sonatrixInterfaceId, sonatrixEventsId, IID_IUnknown, someInterface, Guid {} }) {
        SCOPED_TRACE(iid.toString().toStdString());
        DWORD supported = 0;
        DWORD enabled = 0;
        ASSERT_EQ(safety->GetInterfaceSafetyOptions(iid, &supported, &enabled), S_OK);
        // The answer does not depend on the interface asked about: the made-up and the null
        // identifier get the same two values as IDispatch.
        EXPECT_EQ(supported, 3u);
        EXPECT_EQ(enabled, 3u);
        // Any request is accepted, and none changes the answer.
        EXPECT_EQ(safety->SetInterfaceSafetyOptions(iid, 0xFFFFFFFF, 0), S_OK);
        EXPECT_EQ(safety->SetInterfaceSafetyOptions(iid, 0, 0), S_OK);
        ASSERT_EQ(safety->GetInterfaceSafetyOptions(iid, &supported, &enabled), S_OK);
        EXPECT_EQ(enabled, 3u);
    }
    DWORD options = 0;
    EXPECT_EQ(safety->GetInterfaceSafetyOptions(IID_IDispatch, nullptr, &options), E_POINTER);

    // Its IUnknown is the control's: the dispatch interface is reached
    // from it, and an interface nobody answers is refused.
    IDispatch* dispatch = nullptr;
    ASSERT_EQ(safety->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)), S_OK);
    DISPID id = DISPID_UNKNOWN;
    EXPECT_EQ(dispatch->GetIDsOfNames({ "currentItem" }, &id), S_OK);
    EXPECT_EQ(id, 60);
    void* none = reinterpret_cast<void*>(1);
    EXPECT_EQ(safety->QueryInterface(someInterface, &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
    // Going from the dispatch interface back to IObjectSafety must give the pointer first
    // obtained, not a second object.
    IObjectSafety* again = nullptr;
    ASSERT_EQ(dispatch->QueryInterface(IID_IObjectSafety, reinterpret_cast<void**>(&again)), S_OK);
    EXPECT_EQ(again, safety);

    // Three references are held by now: safety, dispatch and again. Releasing two must leave the
    // control alive, and only the last release lets the library go.
    again->Release();
    dispatch->Release();
    EXPECT_EQ(canUnloadNow(), S_FALSE);
    safety->Release();
    EXPECT_EQ(canUnloadNow(), S_OK);
}

TEST(SonatrixLibrary, RegistersAndUnregistersTheClassItsProgIdAndTypeLibrary)
{
    QTemporaryDir dir;
    // Must be in place before the exports run, since it decides where they keep the registry file.
    // Declared after the directory, it is also destroyed before it.
    const ScopedEnvironment dataHome("XDG_DATA_HOME", dir.path());
    const auto registerServer = libraryEntry<ax::exports::DllRegisterServer>(ax::exports::registerServerName);
    const auto unregisterServer = libraryEntry<ax::exports::DllUnregisterServer>(ax::exports::unregisterServerName);
    const QString file = dir.filePath("sonatrix/registry.ini");
    ax::Registry registry(file);

    // The second round registers again after a removal, starting from the file the first round
    // left behind.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(registerServer(), S_OK);
        // This registry object is separate from the library's own and shares only the file with
        // it, so a hit means that the export really wrote the entry to disk.
        const std::optional<ax::ServerRegistration> r = registry.find(sonatrixClassId);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->className, QStringLiteral("sonatrix"));
        EXPECT_EQ(r->progId, QStringLiteral("sonatrix.sonatrix"));
        EXPECT_EQ(r->appId, sonatrixAppId);
        EXPECT_EQ(r->typeLibraryId, sonatrixTypeLibraryId);
        EXPECT_EQ(r->typeLibraryName, QStringLiteral("sonatrixLib"));
        EXPECT_EQ(r->typeLibraryVersion, QStringLiteral("1.0"));
        // Canonical paths resolve symbolic links, so the check holds whether the plain library
        // name or the file it links to was recorded.
        EXPECT_EQ(QFileInfo(r->libraryPath).canonicalFilePath(), QFileInfo(libraryPath).canonicalFilePath());
        EXPECT_EQ(r->version, QStringLiteral("2.1.2.0"));
        EXPECT_EQ(registry.classIdOf("sonatrix.sonatrix"), sonatrixClassId);

        ASSERT_EQ(unregisterServer(), S_OK);
        EXPECT_FALSE(registry.find(sonatrixClassId));
        // The ProgID must go together with the class; otherwise it would still lead to a class
        // identifier that is no longer registered.
        EXPECT_FALSE(registry.classIdOf("sonatrix.sonatrix"));
        EXPECT_EQ(unregisterServer(), S_OK); // nothing left to remove is no failure
    }
    // Rewritten whole each time: nothing but the file itself is left there.
    EXPECT_EQ(QDir(dir.filePath("sonatrix")).entryList(QDir::Files | QDir::Hidden), QStringList { "registry.ini" });
}

TEST(SonatrixLibrary, RegistrationFailsWhereTheFileCannotBeWritten)
{
    QTemporaryDir dir;
    QFile blocker(dir.filePath("sonatrix")); // a file where the directory should be
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const ScopedEnvironment dataHome("XDG_DATA_HOME", dir.path());
    // No directory can be created where a file already has the name. Unlike removed write
    // permission, this also stops a test run as root.
    EXPECT_EQ(libraryEntry<ax::exports::DllRegisterServer>(ax::exports::registerServerName)(), SELFREG_E_CLASS);
}

TEST(SonatrixLibrary, ReportsItsVersion)
{
    const auto getVersionInfo = libraryEntry<libsonatrix::DllGetVersionInfo>(libsonatrix::getVersionInfoName);
    ASSERT_NE(getVersionInfo, nullptr);
    LibraryVersionInfo info;
    ASSERT_EQ(getVersionInfo(&info), S_OK);
    const std::array<WORD, 4> version { 2, 1, 2, 0 };
    EXPECT_EQ(info.fileVersion, version);
    EXPECT_EQ(info.productVersion, version);
    EXPECT_EQ(info.fileVersionText, QStringLiteral("2, 1, 2, 0"));
    EXPECT_EQ(info.productVersionText, QStringLiteral("2, 1, 2, 0"));
    EXPECT_EQ(info.fileDescription, QStringLiteral("sonatrix Dynamic Link Library"));
    EXPECT_EQ(info.internalName, QStringLiteral("sonatrix"));
    // The name hosts link and packages list, not the versioned file behind it.
    EXPECT_EQ(info.originalFilename, QStringLiteral(SONATRIX_LIBRARY_NAME));
    EXPECT_EQ(info.language, 0x409);
    EXPECT_EQ(info.codePage, 1200);
    EXPECT_EQ(getVersionInfo(nullptr), E_POINTER);
}
