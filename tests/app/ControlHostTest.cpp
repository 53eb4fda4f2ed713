/*
 * Drives ControlHost and ControlClient against control libraries loaded at run time, checking
 * result codes, error texts and the order of events. The path is load, create, then get, put and
 * call by name; events come back out of the event loop as the host's controlEvent signal, which
 * ControlClient turns into typed signals. The order matters: without a library create fails, and
 * without a control get and call give E_UNEXPECTED. Releasing the control leaves the library
 * loaded, while unloading drops both. The tests of loading use hosts of their own; the others
 * start from a fixture with a live control.
 */
#include "app/host/ControlClient.h"
#include "app/host/ControlHost.h"
#include "tests/app/HostedControlIds.h"
#include "tests/app/QtPrinters.h"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// QStringLiteral needs a literal, so the macro has to expand to a quoted path.
const QString hostedLibrary = QStringLiteral(HOSTED_CONTROL_LIBRARY);

// gtest builds a new fixture for each test, so no property, item or queued event carries over from
// one test to the next.
class ControlHostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here makes gtest skip the test body, so the tests may take a live
        // control for granted. The load has to come first, since create refuses to work without a
        // library.
        ASSERT_TRUE(host.load(hostedLibrary)) << host.errorString().toStdString();
        ASSERT_TRUE(host.create(hostedClassId)) << host.errorString().toStdString();
    }

    // Outlives the locals of a test body, so a ControlClient or a spy made there is gone before
    // the host it refers to.
    ControlHost host;
};

// Lets the control's deferred work (its timers, a deferred deletion) run.
void settle()
{
    // The second pass picks up what the handlers run by the first one queued in their turn.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

} // namespace

TEST(ControlHostLoad, FailuresSayWhatIsWrong)
{
    QTemporaryDir dir;
    const QString notALibrary = dir.filePath("notes.so");
    // A file that exists but holds plain text, closed before use so that its content is on disk
    // when the loader reads it.
    QFile text(notALibrary);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a library\n");
    text.close();
    const QString missing = dir.filePath("missing.so");

    // The errors are compared as prefixes, because after the colon comes the loader's own text,
    // which differs between systems. A full path that does not exist is "not found", whereas a
    // bare library name is left to the loader and so ends in "cannot load".
    const struct {
        QString path;
        QString error;
    } cases[] = {
        { missing, "control library not found: " + missing },
        { notALibrary, "cannot load control library " + notALibrary + ": " },
        { QStringLiteral("libsonatrix-no-such-library.so"), "cannot load control library libsonatrix-no-such-library.so: " },
        { QStringLiteral(NO_CLASS_OBJECT_LIBRARY), QStringLiteral(NO_CLASS_OBJECT_LIBRARY) + " does not export DllGetClassObject" },
    };
    for (const auto& c : cases) {
        ControlHost host;
        EXPECT_FALSE(host.load(c.path));
        EXPECT_TRUE(host.errorString().startsWith(c.error)) << host.errorString().toStdString();
        // A failed load must leave the host as if nothing had been loaded: asking about unloading
        // is E_UNEXPECTED, and create replaces the load's error text with its own.
        EXPECT_FALSE(host.isLoaded());
        EXPECT_EQ(host.canUnloadNow(), E_UNEXPECTED);
        EXPECT_FALSE(host.create(hostedClassId));
        EXPECT_EQ(host.errorString(), QStringLiteral("no control library loaded"));
    }
}

TEST(ControlHostLoad, AClassTheLibraryDoesNotServeIsReportedWithItsResult)
{
    ControlHost host;
    ASSERT_TRUE(host.load(hostedLibrary));
    // An interface's id is a well-formed id that the library does not serve as a class, so the
    // refusal comes from the library and not from the host's own checks.
    EXPECT_FALSE(host.create(hostedInterfaceId));
    // Both values go into one arg call, which fills the placeholders in a single pass; a "%1"
    // inside the path would not be replaced.
    EXPECT_EQ(host.errorString(), QStringLiteral("class %1 is not available from %2: CLASS_E_CLASSNOTAVAILABLE (0x80040111)")
                                      .arg(hostedInterfaceId.toString(), hostedLibrary));
    EXPECT_FALSE(host.hasControl());
    EXPECT_EQ(host.get("title").hr, E_UNEXPECTED);
    // The library stays loaded after the failed create and nothing holds it, hence S_OK here where
    // a host without a library gives E_UNEXPECTED.
    EXPECT_EQ(host.canUnloadNow(), S_OK);
}

TEST_F(ControlHostTest, PropertiesAndMethodsByNameInAnyCase)
{
    EXPECT_EQ(host.get("title").value, QVariant(QStringLiteral("untitled")));
    EXPECT_TRUE(host.put("TITLE", QStringLiteral("Call 7")).ok());
    EXPECT_EQ(host.get("title").value, QVariant(QStringLiteral("Call 7")));
    // minlength is written through setMinPlayLength, read under its own name.
    EXPECT_TRUE(host.put("minlength", 25).ok());
    EXPECT_EQ(host.get("minLength").value, QVariant(25));
    // 0.25 has an exact binary form, so the value read back can be compared for equality.
    EXPECT_TRUE(host.put("volume", 0.25).ok());
    EXPECT_EQ(host.get("volume").value, QVariant(0.25));

    EXPECT_TRUE(host.call("add", { QStringLiteral("first.ogg") }).ok());
    EXPECT_TRUE(host.call("Add", { QStringLiteral("second.ogg") }).ok());
    const ControlHost::Result count = host.call("itemCount");
    EXPECT_EQ(count.hr, S_OK);
    EXPECT_EQ(count.value, QVariant(2));
    // The first item added becomes the current one, and adding a second does not move it.
    EXPECT_EQ(host.get("currentItem").value, QVariant(QStringLiteral("first.ogg")));
}

TEST_F(ControlHostTest, BadAccessGivesTheDispatchResult)
{
    // The accesses run while the table is built, in the order of its rows. A name that does not
    // exist is DISP_E_UNKNOWNNAME; one that exists but cannot be used that way is
    // DISP_E_MEMBERNOTFOUND. An empty QVariant still counts as an argument, so it fails by type
    // and not by number.
    const struct {
        const char* what;
        ControlHost::Result result;
        HRESULT expected;
    } cases[] = {
        { "unknown property", host.get("nosuch"), DISP_E_UNKNOWNNAME },
        { "unknown method", host.call("nosuch"), DISP_E_UNKNOWNNAME },
        { "read-only property", host.put("currentItem", QStringLiteral("x")), DISP_E_MEMBERNOTFOUND },
        { "method read as property", host.get("add"), DISP_E_MEMBERNOTFOUND },
        { "missing argument", host.call("add"), DISP_E_BADPARAMCOUNT },
        { "extra argument", host.call("itemCount", { 1 }), DISP_E_BADPARAMCOUNT },
        { "wrong type", host.put("minlength", QStringLiteral("ten")), DISP_E_TYPEMISMATCH },
        { "no value", host.call("add", { QVariant() }), DISP_E_TYPEMISMATCH },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.result.hr, c.expected) << c.what;
    // Shows that the refused calls of add, with no argument and with an empty one, left no item
    // behind.
    EXPECT_EQ(host.call("itemCount").value, QVariant(0));
}

TEST_F(ControlHostTest, TypeInformationKeepsTheInterfacesNames)
{
    EXPECT_EQ(host.className(), QStringLiteral("HostedControl"));
    QStringList properties, events;
    for (const MemberDescription& m : host.members()) {
        // Properties with an id below 37 are left out of the comparison; events are collected
        // whatever their id.
        if (m.kind == MemberDescription::Property && m.id >= 37)
            properties.append(m.name + (m.readOnly ? " (read-only)" : ""));
        if (m.kind == MemberDescription::Event)
            events.append(m.name);
    }
    // The lists are compared in order and with their case, so names must come out as the interface
    // spells them ("Marks"), although lookups by name ignore case.
    EXPECT_EQ(properties,
              QStringList({ "title", "minlength", "volume", "useCache", "currentItem (read-only)", "Marks" }));
    EXPECT_EQ(events, QStringList({ "destroyed_1", "customContextMenuRequested", "status", "downloading" }));
    EXPECT_EQ(host.eventName(4), QStringLiteral("status"));
    // An id without an event gives an empty name, as an unknown member name gives DISPID_UNKNOWN:
    // neither lookup needs a prior check.
    EXPECT_EQ(host.eventName(99), QString());
    EXPECT_EQ(host.memberId("USECACHE"), host.memberId("useCache"));
    EXPECT_EQ(host.memberId("nosuch"), DISPID_UNKNOWN);
}

TEST_F(ControlHostTest, EventsArriveByNameWithTheirArguments)
{
    // Connected before the call, so that no event can slip by unheard. Each entry holds the
    // event's name at 0 and its list of arguments at 1.
    QSignalSpy events(&host, &ControlHost::controlEvent);
    ASSERT_TRUE(host.call("add", { QStringLiteral("a.ogg") }).ok());
    // Raised inside the call, heard after it from the event loop.
    EXPECT_EQ(events.size(), 0);
    ASSERT_TRUE(events.wait(1000));
    EXPECT_EQ(events[0][0], QVariant(QStringLiteral("status")));
    EXPECT_EQ(events[0][1], QVariant(QVariantList { QStringLiteral("added a.ogg") }));

    // The count is looked at first because wait reports new signals alone: if both events came in
    // one turn of the loop, waiting for the second would run into the timeout.
    ASSERT_TRUE(events.size() > 1 || events.wait(1000));
    EXPECT_EQ(events[1][0], QVariant(QStringLiteral("downloading")));
    EXPECT_EQ(events[1][1], QVariant(QVariantList { QStringLiteral("a.ogg"), QStringLiteral("complete"), 100 }));

    // The optional argument may be left out.
    ASSERT_TRUE(host.call("step", { 3 }).ok());
    // With false the step is reported as -3; the call before it, without the argument, gives 3, so
    // leaving it out means true.
    ASSERT_TRUE(host.call("step", { 3, false }).ok());
    ASSERT_TRUE(events.size() >= 4 || events.wait(1000));
    EXPECT_EQ(events[2][1], QVariant(QVariantList { QStringLiteral("step 3") }));
    EXPECT_EQ(events[3][1], QVariant(QVariantList { QStringLiteral("step -3") }));
}

TEST_F(ControlHostTest, TheWidgetSitsInTheHostsWindowUntilTheControlIsReleased)
{
    // A QPointer turns null when the widget is destroyed, which lets the test watch the deletion
    // without touching a dead object.
    QPointer<QWidget> widget = host.widget();
    ASSERT_TRUE(widget);
    EXPECT_STREQ(widget->metaObject()->className(), "HostedControl");

    QWidget window;
    // The window is now the widget's QObject parent and would delete it as its child, so the
    // release below has to take the widget out of the window as well.
    widget->setParent(&window);
    widget->show();
    EXPECT_EQ(host.canUnloadNow(), S_FALSE);

    // No event loop turns between this and the checks, so outside an event the widget must be
    // destroyed before releaseControl returns.
    host.releaseControl();
    EXPECT_TRUE(widget.isNull());
    EXPECT_TRUE(window.children().isEmpty());
    EXPECT_EQ(host.widget(), nullptr);
    EXPECT_EQ(host.canUnloadNow(), S_OK);
    EXPECT_TRUE(host.isLoaded());
}

TEST_F(ControlHostTest, ReleasingFromInsideAnEventIsSafe)
{
    QPointer<QWidget> widget = host.widget();
    int heard = 0;
    // Host and receiver are in the same thread, so the lambda runs inside the emission and the
    // release happens while the event is being delivered.
    QObject::connect(&host, &ControlHost::controlEvent, &host, [this, &heard] {
        ++heard;
        host.releaseControl();
    });
    // The control is still delivering its events when the host lets go; it
    // goes once the delivery is over, and the events still queued with it.
    EXPECT_TRUE(host.call("add", { QStringLiteral("a.ogg") }).ok());
    EXPECT_EQ(heard, 0);
    QCoreApplication::processEvents();
    // add raises two events, status and downloading; a count of one, here and after settling,
    // shows that the second was dropped with the control.
    EXPECT_EQ(heard, 1);
    EXPECT_FALSE(host.hasControl());
    EXPECT_EQ(host.call("itemCount").hr, E_UNEXPECTED);
    // hasControl is already false at this point, but the widget's own deletion may wait for the
    // event loop, so it is checked after these passes.
    settle();
    EXPECT_TRUE(widget.isNull());
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(host.canUnloadNow(), S_OK);
}

TEST_F(ControlHostTest, UnloadThenLoadAgainGivesAWorkingControl)
{
    // A value other than the default 0.5, so that reading 0.5 after the reload proves the control
    // is a new one.
    EXPECT_TRUE(host.put("volume", 0.75).ok());
    // Reading a flag set makes Qt remember its type, which lives in the
    // library: the reload below must still find it.
    EXPECT_EQ(host.get("marks").value, QVariant(1));
    QPointer<QWidget> widget = host.widget();
    // Called with the control still alive: unload has to release it first, as code of the widget
    // lives in the library.
    host.unload();
    EXPECT_TRUE(widget.isNull());
    EXPECT_FALSE(host.isLoaded());
    EXPECT_EQ(host.canUnloadNow(), E_UNEXPECTED);

    ASSERT_TRUE(host.load(hostedLibrary));
    ASSERT_TRUE(host.create(hostedClassId));
    EXPECT_EQ(host.get("volume").value, QVariant(0.5));
    EXPECT_TRUE(host.put("marks", 3).ok());
    EXPECT_EQ(host.get("marks").value, QVariant(3));
    // The host is the same object as before the unload, so this checks that the new control's
    // events reach its signal again.
    QSignalSpy events(&host, &ControlHost::controlEvent);
    EXPECT_TRUE(host.call("add", { QStringLiteral("b.ogg") }).ok());
    EXPECT_TRUE(events.wait(1000));
}

TEST_F(ControlHostTest, LibraryExportsBeyondTheClassObject)
{
    QTemporaryDir dir;
    const QString idl = dir.filePath("hosted.idl");
    ASSERT_EQ(host.dumpIdl(idl), S_OK);
    QFile file(idl);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.contains("IHostedControl")) << text.toStdString();
    EXPECT_TRUE(text.contains("currentItem"));

    // The directory does not exist, so the file cannot be made. The error text then names the
    // export, the library and the result.
    EXPECT_EQ(host.dumpIdl(dir.filePath("no/such/dir/x.idl")), E_FAIL);
    EXPECT_EQ(host.errorString(), "DumpIDL of " + hostedLibrary + " failed: E_FAIL (0x80004005)");
    // A loaded library that lacks the export gives E_NOTIMPL; once unloaded there is nothing to
    // ask, and the result is E_UNEXPECTED.
    EXPECT_EQ(host.registerServer(), E_NOTIMPL);
    EXPECT_EQ(host.errorString(), hostedLibrary + " does not export DllRegisterServer");
    host.unload();
    EXPECT_EQ(host.unregisterServer(), E_UNEXPECTED);
}

// The client's typed events, each row an event as the control raises it and
// what the client tells of it; texts that do not read are dropped or -1,
// never a made-up time.
TEST_F(ControlHostTest, TheClientTellsEachEventTypedAndParsedOnce)
{
    ControlClient client(host);
    QStringList told;
    const auto tell = [&](const QString& line) { told.append(line); };
    // The default format drops trailing zeros, which is why 600.0 is expected as "600" and 4.0 as
    // "4".
    const auto number = [](double v) { return QString::number(v); };
    QObject::connect(&client, &ControlClient::playTime, [&](double now, double total) {
        tell("playTime " + number(now) + ' ' + number(total));
    });
    QObject::connect(&client, &ControlClient::playTimeText, [&](const QString& now, const QString& total) {
        tell("playTimeText " + now + ' ' + total);
    });
    QObject::connect(&client, &ControlClient::downloading, [&](const QString& item, ControlClient::DownloadStatus st, int p) {
        tell(QStringLiteral("downloading %1 %2 %3").arg(item).arg(int(st)).arg(p));
    });
    QObject::connect(&client, &ControlClient::nowPlaying, [&](const QString& item) { tell("nowPlaying " + item); });
    QObject::connect(&client, &ControlClient::status, [&](const QString& text) { tell("status " + text); });
    QObject::connect(&client, &ControlClient::playing, [&] { tell("playing"); });
    QObject::connect(&client, &ControlClient::paused, [&] { tell("paused"); });
    QObject::connect(&client, &ControlClient::stopped, [&] { tell("stopped"); });
    QObject::connect(&client, &ControlClient::nextEvent, [&](double t, const QString& text) {
        tell("nextEvent " + number(t) + ' ' + text);
    });
    QObject::connect(&client, &ControlClient::mouseOver, [&](const QString& text) { tell("mouseOver " + text); });
    QObject::connect(&client, &ControlClient::mouseOut, [&] { tell("mouseOut"); });
    QObject::connect(&client, &ControlClient::silenceSkipped, [&](double from, double to) {
        tell("silenceSkipped " + number(from) + ' ' + number(to));
    });

    // 1:02:03.500 is 3600 + 120 + 3.5 = 3723.5 seconds. A playTime that does not read is still
    // told, as -1 beside its raw text, while a nextEvent without an absolute time is not told at
    // all. Download words map to 0 to 3 and are matched by case, so "Downloading" tells nothing.
    const struct {
        const char* name;
        QVariantList args;
        QStringList told;
    } cases[] = {
        { "playTime", { "1:02:03.500", "0:10:00.000" }, { "playTime 3723.5 600", "playTimeText 1:02:03.500 0:10:00.000" } },
        { "playTime", { "soon", "" }, { "playTime -1 -1", "playTimeText soon " } },
        { "playTime", {}, { "playTime -1 -1", "playTimeText  " } },
        { "downloading", { "u", "downloading", 40 }, { "downloading u 0 40" } },
        { "downloading", { "u", "streaming", 0 }, { "downloading u 1 0" } },
        { "downloading", { "u", "buffering", 75 }, { "downloading u 2 75" } },
        { "downloading", { "u", "complete", 0 }, { "downloading u 3 0" } },
        { "downloading", { "u", "Downloading", 5 }, {} },
        { "nowPlaying", { "" }, { "nowPlaying " } },
        { "status", { "Connecting" }, { "status Connecting" } },
        { "playing", {}, { "playing" } },
        { "paused", {}, { "paused" } },
        { "stopped", {}, { "stopped" } },
        // An event's time is printed short under an hour.
        { "nextEvent", { "0:13.277", "Hold" }, { "nextEvent 13.277 Hold" } },
        { "nextEvent", { "1:00:02.500", "Resume" }, { "nextEvent 3602.5 Resume" } },
        { "nextEvent", { "+5", "relative" }, {} },
        { "nextEvent", { "later", "Hangup" }, {} },
        { "mouseOver", { "Ringing" }, { "mouseOver Ringing" } },
        { "mouseOut", {}, { "mouseOut" } },
        { "silenceSkipped", { 1.5, 4.0 }, { "silenceSkipped 1.5 4" } },
        { "clicked", { 1.0, 2.0 }, {} },
        { "noSuchEvent", { 1 }, {} },
    };
    for (const auto& c : cases) {
        told.clear();
        // The signal is emitted by hand, without the control. The connections are direct, so told
        // is complete when emit returns.
        emit host.controlEvent(QLatin1String(c.name), c.args);
        EXPECT_EQ(told, c.told) << c.name << ' ' << c.args.value(0).toString().toStdString();
    }
}

TEST_F(ControlHostTest, TheClientReportsRefusedCallsAndHasNoInProcessPartHere)
{
    ControlClient client(host);
    QSignalSpy failed(&client, &ControlClient::callFailed);
    // The failure signal has to come before call returns, since no event loop runs before the spy
    // is counted.
    EXPECT_FALSE(client.call(QStringLiteral("noSuchMethod")));
    ASSERT_EQ(failed.size(), 1);
    EXPECT_EQ(failed[0][0].toString(), "noSuchMethod");
    EXPECT_EQ(failed[0][1].value<HRESULT>(), DISP_E_UNKNOWNNAME);

    // A control without the in-process interface: every call says so.
    InProcessControl& inProcess = client.inProcess();
    // One entry put in beforehand, to see that a refused statusEvents leaves the caller's list as
    // it was.
    QList<EventData> events { EventData { 1.0, QStringLiteral("kept") } };
    EXPECT_FALSE(inProcess.seekMilliseconds(1000));
    EXPECT_FALSE(inProcess.seekBy(1000));
    EXPECT_FALSE(inProcess.setRepeatMode(InProcessControl::RepeatOne));
    EXPECT_FALSE(inProcess.fitWholeCall());
    EXPECT_EQ(inProcess.failureOf(QStringLiteral("x")), QString());
    EXPECT_FALSE(inProcess.statusEvents(&events));
    EXPECT_EQ(events.size(), 1);
    host.releaseControl();
    // The reference taken earlier must stay usable after the release and refuse the call.
    EXPECT_FALSE(inProcess.seekMilliseconds(1000)) << "without a control";
}
