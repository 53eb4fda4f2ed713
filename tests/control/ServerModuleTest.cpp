/*
 * Checks how a COM server hands out class objects, creates instances and decides whether its
 * library may be unloaded. A class object comes from ServerModule, instances come from the class
 * object, and both count as live objects in ModuleLock beside the explicit server locks. These
 * counts are shared by the whole process, so each test must release what it obtained or the later
 * ones fail.
 */
#include "control/com/ModuleLock.h"
#include "control/com/ServerModule.h"
#include "tests/control/TestControl.h"

#include <memory>

#include <gtest/gtest.h>

namespace {

// The caller owns the reference returned and must release it. On failure the result is null, with
// the error already recorded; an ASSERT cannot be used in a function that returns a value.
IClassFactory* classObject()
{
    IClassFactory* factory = nullptr;
    EXPECT_EQ(ax::ServerModule::getClassObject(testFactory(), testClassId, IID_IClassFactory,
                                               reinterpret_cast<void**>(&factory)),
              S_OK);
    return factory;
}

} // namespace

TEST(QAxDefaultFactory, AnswersForItsClassOnly)
{
    QAxDefaultFactory<TestControl>& factory = testFactory();
    EXPECT_EQ(factory.featureList(), QStringList({ "TestControl" }));
    EXPECT_EQ(factory.metaObject("TestControl"), &TestControl::staticMetaObject);
    EXPECT_EQ(factory.classID("TestControl"), testClassId);
    EXPECT_EQ(factory.interfaceID("TestControl"), testInterfaceId);
    EXPECT_EQ(factory.eventsID("TestControl"), testEventsId);
    EXPECT_EQ(factory.typeLibID(), testLibraryId);
    EXPECT_EQ(factory.appID(), testAppId);
    EXPECT_EQ(factory.progID("TestControl"), QStringLiteral("TestControl.TestControl"));

    std::unique_ptr<QObject> created(factory.createObject("TestControl"));
    ASSERT_TRUE(qobject_cast<TestControl*>(created.get()));
    // Without a parent the object belongs to the unique_ptr alone, so it is not deleted twice.
    EXPECT_EQ(created->parent(), nullptr);

    // Names are matched exactly: a different case or an empty name counts as unknown and gives
    // null results.
    for (const QString& other : { QStringLiteral("Other"), QStringLiteral("testcontrol"), QString() }) {
        EXPECT_EQ(factory.createObject(other), nullptr);
        EXPECT_EQ(factory.metaObject(other), nullptr);
        EXPECT_TRUE(factory.classID(other).isNull());
        EXPECT_TRUE(factory.interfaceID(other).isNull());
        EXPECT_TRUE(factory.eventsID(other).isNull());
    }
}

TEST(ServerModule, GivesAClassObjectOnlyForAServedClass)
{
    // A non-null start value shows that a refused call clears the output pointer and does not just
    // leave it alone.
    void* object = reinterpret_cast<void*>(1);
    // The interface id is a valid id of the same control, but it does not name a class.
    EXPECT_EQ(ax::ServerModule::getClassObject(testFactory(), testInterfaceId, IID_IClassFactory, &object),
              CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(ax::ServerModule::getClassObject(testFactory(), Guid {}, IID_IClassFactory, &object),
              CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(ax::ServerModule::getClassObject(testFactory(), testClassId, IID_IClassFactory, nullptr), E_POINTER);
    EXPECT_EQ(ax::ServerModule::getClassObject(testFactory(), testClassId, IID_IDispatch, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    // Refused requests must leave no class object behind, or the library could not be unloaded.
    EXPECT_EQ(ax::ModuleLock::objectCount(), 0);
}

TEST(ServerModule, CreateInstanceRefusesAggregationAndUnknownInterfaces)
{
    IClassFactory* factory = classObject();
    ASSERT_TRUE(factory);
    void* object = reinterpret_cast<void*>(1);
    // Any non-null outer object asks for aggregation; the factory itself serves as one here.
    EXPECT_EQ(factory->CreateInstance(factory, IID_IDispatch, &object), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(object, nullptr);
    // An instance is no class factory, so the request fails on the interface and not on the class.
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IClassFactory, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IDispatch, nullptr), E_POINTER);
    // The refused object is gone again; only the class object is alive.
    EXPECT_EQ(ax::ModuleLock::objectCount(), 1);
    EXPECT_EQ(TestControl::aggregatesAlive, 0);
    // Zero means this was the last reference: the failed calls above kept none.
    EXPECT_EQ(factory->Release(), 0u);
}

TEST(ServerModule, CanUnloadOnlyWithoutObjectsAndLocks)
{
    // A precondition as much as a check: an object or lock leaked by an earlier test would spoil
    // every answer below.
    ASSERT_EQ(ax::ServerModule::canUnloadNow(), S_OK);

    IClassFactory* factory = classObject();
    EXPECT_EQ(ax::ServerModule::canUnloadNow(), S_FALSE);
    IUnknown* instance = nullptr;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&instance)), S_OK);
    ASSERT_EQ(factory->LockServer(1), S_OK);
    // From here the instance and the lock keep the library loaded. They are taken away one at a
    // time, so each is shown to be enough by itself.
    factory->Release();
    EXPECT_EQ(ax::ServerModule::canUnloadNow(), S_FALSE);
    instance->Release();
    EXPECT_EQ(ax::ServerModule::canUnloadNow(), S_FALSE); // still locked

    // The lock was taken through a class object that is gone, and a new one can release it,
    // because locks are counted for the module and not for each object.
    factory = classObject();
    ASSERT_EQ(factory->LockServer(0), S_OK);
    EXPECT_EQ(factory->LockServer(0), E_UNEXPECTED); // unbalanced: no lock goes below zero
    factory->Release();
    // The refused unlock left the count at 0; at -1, a later lock would only bring it back to 0
    // and protect nothing.
    EXPECT_EQ(ax::ModuleLock::lockCount(), 0);
    EXPECT_EQ(ax::ServerModule::canUnloadNow(), S_OK);
}
