/*
 * Registers and unregisters a test control in a registry file and reads the result back. Writing
 * goes through ServerModule or Registry::add, and checking through Registry lookups by class id
 * and program id, or through the file's raw text. Each test uses a file in its own temporary
 * directory, so the user's real registry is not touched.
 */
#include "control/com/Registry.h"
#include "control/com/ServerModule.h"
#include "tests/control/ScopedEnvironment.h"
#include "tests/control/TestControl.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // The two directories above the file do not exist at first; registering has to create them.
    QString path() const { return dir.filePath(QStringLiteral("share/sonatrix/registry.ini")); }

    QTemporaryDir dir;
};

} // namespace

TEST_F(RegistryTest, RegisterThenUnregisterRoundTrips)
{
    // The space in the library path checks that such a path comes back from the file unchanged.
    ASSERT_EQ(ax::ServerModule::registerServer(testFactory(), QStringLiteral("/opt/lib/libtest control.so"),
                                               QStringLiteral("2.1.2.0"), path()),
              S_OK);

    // This object shares nothing with the registration but the file, so what it finds was really
    // written.
    const ax::Registry registry(path());
    const auto found = registry.find(testClassId);
    ASSERT_TRUE(found);
    // The whole record is compared, so a field that is written or read wrongly fails here without
    // a check of its own.
    ax::ServerRegistration expected;
    expected.classId = testClassId;
    expected.className = QStringLiteral("TestControl");
    expected.progId = QStringLiteral("TestControl.TestControl");
    expected.appId = testAppId;
    expected.typeLibraryId = testLibraryId;
    expected.typeLibraryName = QStringLiteral("TestControlLib");
    expected.typeLibraryVersion = QStringLiteral("1.0");
    expected.libraryPath = QStringLiteral("/opt/lib/libtest control.so");
    expected.version = QStringLiteral("2.1.2.0");
    EXPECT_EQ(*found, expected);
    EXPECT_EQ(registry.classIdOf(QStringLiteral("TestControl.TestControl")), testClassId);

    ASSERT_EQ(ax::ServerModule::unregisterServer(testFactory(), path()), S_OK);
    EXPECT_FALSE(registry.find(testClassId));
    EXPECT_FALSE(registry.classIdOf(QStringLiteral("TestControl.TestControl")));
    // The lookups go by class and program id and cannot show a leftover type library entry, so the
    // file's text is searched.
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains("7DC00DD1")) << "type library left behind";

    // Unregistering what is not registered is no failure.
    EXPECT_EQ(ax::ServerModule::unregisterServer(testFactory(), path()), S_OK);
}

TEST_F(RegistryTest, RemovingAClassKeepsTheOthersAndTheirLibrary)
{
    ax::Registry registry(path());
    ax::ServerRegistration other;
    other.classId = *Guid::fromString(u"{11111111-2222-3333-4444-555555555555}");
    other.className = QStringLiteral("Other");
    other.progId = QStringLiteral("Other.Other");
    // Both classes name the same type library. Unregistering one must not take away the library
    // entry the other still needs.
    other.typeLibraryId = testLibraryId;
    other.typeLibraryName = QStringLiteral("TestControlLib");
    other.typeLibraryVersion = QStringLiteral("1.0");
    other.libraryPath = QStringLiteral("/opt/lib/libother.so");
    other.version = QStringLiteral("1.0.0.0");
    ASSERT_TRUE(registry.add(other));
    ASSERT_EQ(ax::ServerModule::registerServer(testFactory(), QStringLiteral("/x.so"), QStringLiteral("2.1.2.0"), path()), S_OK);

    ASSERT_EQ(ax::ServerModule::unregisterServer(testFactory(), path()), S_OK);
    const auto kept = registry.find(other.classId);
    // An ASSERT, because the lines below read through the optional.
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->typeLibraryName, QStringLiteral("TestControlLib"));
    EXPECT_EQ(kept->libraryPath, QStringLiteral("/opt/lib/libother.so"));
    EXPECT_EQ(registry.classIdOf(QStringLiteral("Other.Other")), other.classId);
}

TEST_F(RegistryTest, AnUnwritableFileFailsRegistration)
{
    // A plain file takes the place of the "share" directory, so the path below it cannot be
    // created. Unlike removed permissions, this also stops a privileged user.
    QFile blocker(dir.filePath(QStringLiteral("share")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_EQ(ax::ServerModule::registerServer(testFactory(), QStringLiteral("/x.so"), QStringLiteral("2.1.2.0"), path()),
              SELFREG_E_CLASS);
    // An empty file path is reported with the same error.
    EXPECT_EQ(ax::ServerModule::registerServer(testFactory(), QStringLiteral("/x.so"), QStringLiteral("2.1.2.0"), QString()),
              SELFREG_E_CLASS);
}

TEST_F(RegistryTest, TheDefaultFileLiesInTheUsersDataDirectory)
{
    // The variable is changed only while the default path is computed; it is restored when the
    // lambda returns, before anything is checked.
    const QString path = [&] {
        const ScopedEnvironment dataHome("XDG_DATA_HOME", dir.path());
        return ax::Registry::defaultFilePath();
    }();
    EXPECT_EQ(path, dir.path() + QStringLiteral("/sonatrix/registry.ini"));
}
