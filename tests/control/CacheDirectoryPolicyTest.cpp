/*
 * Checks which directories recordings may be cached in, first on the policy's static functions and
 * then through a loaded control that downloads from a local server. Paths are resolved through
 * links before they are compared with the default directory below HOME and with the directories
 * allowed explicitly. The fixture lays out a home and an outside directory joined by links, so
 * that a path's text and its real place differ. Allowing a directory changes state that later
 * calls see, so refusals are checked before the same place is allowed.
 */
#include "control/CacheDirectoryPolicy.h"
#include "tests/control/ScopedEnvironment.h"
#include "tests/control/SonatrixHost.h"

#include "control/LibraryInfo.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <optional>

using namespace sonatrixtest;

namespace {

QString canonical(const QString& path)
{
    // The policy answers with link-free paths, so the expected ones must be link-free too, even if
    // the temporary directory itself lies behind a link. For a path that does not exist the result
    // is empty.
    return QFileInfo(path).canonicalFilePath();
}

// Builds the tree the cases rely on: reccache holds a real directory "sub", a link "out" to the
// outside directory and a link "dangling" whose target does not exist.
class CacheDirectoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(home + "/reccache/sub"));
        // This makes reccache/out/sub an existing path whose text lies in the cache while its
        // target lies outside.
        ASSERT_TRUE(QDir().mkpath(outside + "/sub"));
        ASSERT_TRUE(QFile::link(outside, home + "/reccache/out"));
        ASSERT_TRUE(QFile::link(home + "/missing", home + "/reccache/dangling"));
    }

    // The order of these members matters. The paths are computed from the temporary directories
    // and HOME is set from home, so each must be declared after what it uses. Destruction runs the
    // other way and restores HOME before the directories are removed.
    QTemporaryDir homeDir;
    QTemporaryDir outsideDir;
    const QString home = canonical(homeDir.path());
    const QString outside = canonical(outsideDir.path());
    // The home directory, and with it the default cache directory, is the
    // test's own.
    ScopedEnvironment homeVariable { "HOME", home };
};

} // namespace

TEST_F(CacheDirectoryTest, ResolvesLinksAndLeavesTheMissingPartAsItStands)
{
    const QString cache = home + "/reccache";
    // An empty optional means the path cannot be resolved. For example, "/new/../x" is not
    // shortened to "/x" by its text, because "new" might later be created as a link and ".." would
    // then lead elsewhere.
    const struct {
        QString path;
        std::optional<QString> resolved;
    } cases[] = {
        { cache, cache },
        { cache + "/", cache },
        { cache + "/new", cache + "/new" },
        { cache + "/new/deeper/", cache + "/new/deeper" },
        { cache + "/out", outside },
        { cache + "/out/new", outside + "/new" },
        // ".." where the path exists goes where the system goes: after a
        // link, to the parent of its target.
        { cache + "/sub/..", cache },
        { cache + "/out/../x", canonical(outside + "/..") + "/x" },
        { cache + "/./new", cache + "/new" },
        // No guessing where nothing exists yet, nor through a broken link.
        { cache + "/new/../x", std::nullopt },
        { cache + "/new/.", std::nullopt },
        { cache + "/dangling", std::nullopt },
        { cache + "/dangling/new", std::nullopt },
        { QString(), std::nullopt },
        { cache + QChar(0) + "x", std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(CacheDirectoryPolicy::resolve(c.path), c.resolved);
    }
    // resolve() takes a relative path from the current directory, whereas allow() below refuses
    // one.
    EXPECT_EQ(CacheDirectoryPolicy::resolve("relative/dir"), canonical(QDir::currentPath()) + "/relative/dir");
}

TEST_F(CacheDirectoryTest, OnlyTheDefaultDirectoryAndAllowedOnesAndWhatLiesInsideThem)
{
    const QString cache = home + "/reccache";
    // This holds only because the fixture has pointed HOME at its own directory.
    EXPECT_EQ(CacheDirectoryPolicy::defaultDirectory(), cache);
    const QString allowed = outside + "/sub";
    // The table runs before anything is allowed. "reccachex" starts with the same characters as
    // the cache directory and is still refused, so containment goes by whole path components and
    // not by a text prefix.
    const struct {
        QString directory;
        QString confined; // empty: refused
    } cases[] = {
        { cache, cache },
        { cache + "/sub", cache + "/sub" },
        { cache + "/new", cache + "/new" },
        { home + "/reccache/sub/../sub", cache + "/sub" },
        { home, "" },
        { home + "/reccachex", "" },
        { cache + "/..", "" },
        { cache + "/out", "" },     // a link leading outside
        { cache + "/out/sub", "" }, // not allowed yet
        { outside, "" },
        { "/", "" },
        { "", "" },
        { "reccache", "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.directory.toStdString());
        EXPECT_EQ(CacheDirectoryPolicy::confine(c.directory), c.confined);
    }

    // Neither a relative nor an empty path can be allowed; the failure is returned and nothing is
    // added.
    EXPECT_FALSE(CacheDirectoryPolicy::allow("relative/dir"));
    EXPECT_FALSE(CacheDirectoryPolicy::allow(QString()));
    ASSERT_TRUE(CacheDirectoryPolicy::allow(allowed));
    EXPECT_EQ(CacheDirectoryPolicy::confine(allowed), allowed);
    // What lies inside an allowed directory need not exist yet.
    EXPECT_EQ(CacheDirectoryPolicy::confine(allowed + "/new"), allowed + "/new");
    EXPECT_EQ(CacheDirectoryPolicy::confine(cache + "/out/sub"), allowed); // by its target
    // Allowing a directory does not open its parent.
    EXPECT_EQ(CacheDirectoryPolicy::confine(outside), "");
}

// A script sets cacheDir through the control; the bytes land only where
// the policy allows, and a refused directory costs the cache copy alone,
// which the host is told once (caching used to turn off in silence).
TEST_F(CacheDirectoryTest, AControlCachesOnlyWhereItMay)
{
    ControlHost host;
    ASSERT_TRUE(host.load(libraryPath));
    ASSERT_TRUE(host.create(sonatrixClassId));
    QSignalSpy events(&host, &ControlHost::controlEvent);
    const QByteArray recording = muLawRecording(3);
    auto server = serve(recording);
    const auto allowCacheDirectory = libraryEntry<libsonatrix::DllAllowCacheDirectory>(libsonatrix::allowCacheDirectoryName);
    // A library without this export would give a null pointer, and the calls below would crash
    // instead of failing the test.
    ASSERT_NE(allowCacheDirectory, nullptr);
    EXPECT_EQ(allowCacheDirectory("relative"), E_INVALIDARG);
    ASSERT_EQ(host.put("useCache", true).hr, S_OK);

    const QString cache = home + "/reccache";
    const QString allowed = outside + "/allowed";
    // Each case has its own file name, so a copy left by an earlier case cannot pass for the
    // present one. The third directory steps out of the cache and back to home, which is refused
    // although its text begins with the cache path.
    const struct {
        const char* name;
        QString cacheDir;
        bool allowFirst;
        QString copyDir; // the cache directory that gets the copy; empty: none anywhere
    } cases[] = {
        { "/a.ogg", outside, false, "" },
        { "/b.ogg", cache + "/out", false, "" },
        { "/c.ogg", cache + "/../reccache/..", false, "" },
        { "/d.ogg", cache, false, cache },
        { "/e.ogg", cache + "/sub", false, cache + "/sub" },
        { "/f.ogg", allowed, true, allowed },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // This directory does not exist yet: it can be allowed beforehand and is created when the
        // copy is written.
        if (c.allowFirst) {
            ASSERT_EQ(allowCacheDirectory(c.cacheDir), S_OK);
        }
        ASSERT_EQ(host.put("cacheDir", c.cacheDir).hr, S_OK);
        EXPECT_EQ(host.get("cacheDir").value.toString(), c.cacheDir); // the property keeps the text
        // Otherwise the "complete" of the previous download would end the wait below at once.
        events.clear();
        const QString url = server->url(QString::fromLatin1(c.name));
        ASSERT_EQ(host.call("add", { url }).hr, S_OK);
        // Each recorded event holds its name and then its list of arguments; for "downloading" the
        // second argument is the state.
        ASSERT_TRUE(waitUntil([&] {
            for (const QList<QVariant>& e : events) {
                if (e[0] == "downloading" && e[1].toList().value(1) == "complete")
                    return true;
            }
            return false;
        }));
        // A refused cache directory must not stop the download or keep the item from becoming
        // current.
        EXPECT_EQ(host.get("currentItem").value.toString(), url);
        QStringList refusals;
        for (const QList<QVariant>& e : events) {
            const QString text = e[1].toList().value(0).toString();
            if (e[0] == "status" && text.startsWith("Not caching"))
                refusals << text;
        }
        // Comparing whole lists checks the count as well as the text: one message for a refusal,
        // none otherwise. The message quotes the directory as it was set, not as resolved.
        EXPECT_EQ(refusals, c.copyDir.isEmpty() ? QStringList { "Not caching: " + c.cacheDir
                                                              + " is outside the allowed cache directories" }
                                             : QStringList {});

        // The copy's place below its cache directory: scheme, host and port, path.
        const QString key = QStringLiteral("/http/%1_%2").arg(QUrl(url).host()).arg(QUrl(url).port()) + QString::fromLatin1(c.name);
        // All candidate places are looked at, so a copy in an additional place fails too. For
        // "/e.ogg" the file must exist below cache/sub and not below cache; for "/b.ogg" a write
        // through the link would show up below outside.
        for (const QString& dir : { outside, outside + "/sub", home, cache, cache + "/sub", allowed }) {
            const QString file = dir + key;
            EXPECT_EQ(QFileInfo::exists(file), dir == c.copyDir) << file.toStdString();
        }
        if (!c.copyDir.isEmpty()) {
            QFile copy(c.copyDir + key);
            ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
            EXPECT_EQ(copy.readAll(), recording);
        }
        // The list is emptied so that the next case's item can become the current one.
        ASSERT_EQ(host.call("clear").hr, S_OK);
    }
}

// Guards against caching turning off in silence when a directory allowed
// when set is refused by the time a download starts (it became a link to
// somewhere else).
TEST_F(CacheDirectoryTest, ADirectoryRefusedOnlyWhenTheDownloadStartsIsToldThen)
{
    ControlHost host;
    ASSERT_TRUE(host.load(libraryPath));
    ASSERT_TRUE(host.create(sonatrixClassId));
    QSignalSpy events(&host, &ControlHost::controlEvent);
    auto server = serve(muLawRecording(3));
    const QString later = home + "/reccache/later";
    ASSERT_EQ(host.put("useCache", true).hr, S_OK);
    ASSERT_EQ(host.put("cacheDir", later).hr, S_OK);
    // The link must come after the property is set. Until now the path was a missing directory
    // inside the cache, which the policy accepts; from here on it resolves to the outside
    // directory.
    ASSERT_TRUE(QFile::link(outside, later));

    ASSERT_EQ(host.call("add", { server->url("/g.ogg") }).hr, S_OK);
    const QString told = "Not caching: " + later + " is outside the allowed cache directories";
    // The texts are collected anew on each call, because events go on arriving while the test
    // waits.
    auto statuses = [&] {
        QStringList out;
        for (const QList<QVariant>& e : events) {
            if (e[0] == "status")
                out << e[1].toList().value(0).toString();
        }
        return out;
    };
    ASSERT_TRUE(waitUntil([&] { return statuses().contains(told); })) << statuses().join(" | ").toStdString();
    // The wait ends at the first message, so a repeated one needs this extra time to arrive before
    // the count is taken.
    settle(50);
    EXPECT_EQ(statuses().count(told), 1);
    EXPECT_FALSE(QFileInfo::exists(outside + "/g.ogg"));
}
