/*
 * Drives the control only through its dispatch interface, as a host would. Each test gets a
 * control freshly created by the fixture. Calls go in by name or by identifier and come back as an
 * HRESULT with a value, while the control's events pile up in the fixture's `events` spy, where
 * `heard` and `hears` look them up by name. Since a call's events arrive only after it has
 * returned, tests count the events of a name first, make the call, then wait for one more.
 * Recordings come from a local server and last six seconds, a length several expected values rest
 * on.
 */
#include "tests/control/SonatrixHost.h"

#include "plot/FormatTime.h"

using namespace sonatrixtest;

namespace {

// Adds the one expected text that cannot be written down as a constant.
class SonatrixDispatch : public SonatrixHostTest {
protected:
    // The total a play time reports: the decoded length, which the domain
    // bound follows.
    std::string decodedLength()
    {
        // Read back from the control because decoding need not give exactly 6 s. The bound must
        // lie within a millisecond of it, yet the formatted text shows milliseconds, so a fixed
        // "6.000" could differ in its last digit. It needs a six-second recording already decoded.
        const QVariant length = host.get("maxDomain").value;
        EXPECT_NEAR(length.toDouble(), 6.0, 0.001);
        return formatTime(length.toDouble()).toStdString();
    }
};

} // namespace

TEST_F(SonatrixDispatch, ANewControlReportsThePlayersDefaults)
{
    // The name the type library lists the class under must also be the one the live control
    // reports.
    EXPECT_EQ(host.className(), QStringLiteral("sonatrix"));
    const struct {
        const char* name;
        QVariant value;
    } cases[] = {
        { "domainLabel", "Time" },
        { "rangeLabel", "Amplitude" },
        { "title", "Linear plot" },
        { "canvasColor", "#ffffff" },
        { "scrollbarColor", "#000000" },
        { "fromRange", -32768.0 },
        { "toRange", 32768.0 },
        { "fromDomain", 0.0 },
        { "toDomain", 10.0 },
        { "minDomain", 0.0 },
        { "gridResolution", 0.0 },
        { "dragEnabled", true },
        { "drawFlags", 0x91 },
        { "controlFlags", 0x8 },
        { "scrollbarHeight", 15 },
        { "position", 0 },
        { "wavformColor", "green" },
        { "debugFilter", false },
        { "useCache", false },
        { "minlength", 10 },
        { "playMode", "" },
        { "currentItem", "" },
        { "currentCdr", "" },
        { "width", 450 },
        { "height", 45 },
    };
    // Values are compared as text, so a flag set and a plain number match whatever integer type
    // carries them: 0x91 is "145" on both sides.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ControlHost::Result r = host.get(QString::fromLatin1(c.name));
        ASSERT_EQ(r.hr, S_OK);
        // Flag sets arrive as plain numbers.
        EXPECT_EQ(r.value.toString(), c.value.toString());
        // Text hides the type, as 10.0 and 10 both read "10". This checks that doubles arrive as
        // doubles and that nothing else does.
        EXPECT_EQ(r.value.metaType().id() == QMetaType::Double, c.value.metaType().id() == QMetaType::Double);
    }
    // Only the end of the path is compared, since the directory before it depends on where the
    // test runs.
    EXPECT_TRUE(host.get("cacheDir").value.toString().endsWith("/reccache"));
}

// Guards against "init" sent from the constructor, which no host can hear.
TEST_F(SonatrixDispatch, AHostConnectedRightAfterCreatingTheControlHearsInit)
{
    // The spy exists before the control does, so an event forwarded during creation would already
    // be in it.
    EXPECT_TRUE(events.isEmpty());
    ASSERT_TRUE(hears("status"));
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(heard("status").first(), QVariantList { "init" });
    // Gives a second "init", or any other late event, the time to show up before counting again.
    settle();
    EXPECT_EQ(events.size(), 1);
}

TEST_F(SonatrixDispatch, PlaysARecordingAndTellsTheHost)
{
    auto server = serve(muLawRecording(6));
    const QString url = server->url(QStringLiteral("/call.ogg"));
    // The default of 10 is longer than this recording, which would then start only once complete.
    // With 2 it may start while the download is still running.
    ASSERT_EQ(host.put("minlength", 2).hr, S_OK);
    ASSERT_EQ(host.call("add", { url }).hr, S_OK);
    EXPECT_EQ(host.get("currentItem").value.toString(), url);

    ASSERT_TRUE(hears("downloading") && hears("status") && hears("nowPlaying") && hears("playTime", 3));
    // Index 0 is "init" from creation. `value` gives an empty list if the second status is absent,
    // so the comparison fails without reading past the end.
    EXPECT_EQ(heard("status").value(1), QVariantList { "Starting download" });
    EXPECT_EQ(heard("nowPlaying").first(), QVariantList { url });
    const QVariantList progress = heard("downloading").first();
    ASSERT_EQ(progress.size(), 3);
    EXPECT_EQ(progress[0], url);
    EXPECT_EQ(progress[1], "downloading");
    // Only the type is fixed; the amount depends on how much has arrived at the first report.
    EXPECT_EQ(progress[2].metaType().id(), QMetaType::Int);
    const QVariantList time = heard("playTime").last();
    ASSERT_EQ(time.size(), 2);
    // The prefix accepts any position below ten seconds, as playback runs on while the test waits.
    EXPECT_TRUE(time[0].toString().startsWith("0:00:0")) << time[0].toString().toStdString();

    ASSERT_TRUE(waitUntil([&] { return heard("downloading").last().value(1) == "complete"; }));
    // Doubles as an index below: with 12 reports heard so far, the first one after the seek is
    // number 12 counted from zero.
    const qsizetype timesBefore = heard("playTime").size();
    ASSERT_EQ(host.call("seek", { 3 }).hr, S_OK);
    // At least 3000 ms and not exactly, because the recording is still playing.
    EXPECT_GE(host.get("position").value.toInt(), 3000);
    // The events of a call arrive after it has returned, in order.
    ASSERT_TRUE(hears("playTime", int(timesBefore) + 1));
    EXPECT_EQ(texts(heard("playTime")[timesBefore]), (std::vector<std::string> { "0:00:03.000", decodedLength() }));

    ASSERT_EQ(host.call("pause").hr, S_OK);
    ASSERT_TRUE(hears("paused"));
    EXPECT_EQ(heard("paused").size(), 1);
    // The address was announced here earlier, so only a further event can be the one from
    // stopping, which carries an empty text.
    const qsizetype playingBefore = heard("nowPlaying").size();
    ASSERT_EQ(host.call("stop").hr, S_OK);
    ASSERT_TRUE(hears("nowPlaying", int(playingBefore) + 1));
    EXPECT_EQ(heard("nowPlaying").last(), QVariantList { QString() });
    // Stopping keeps the item and its audio; clearing drops both.
    EXPECT_EQ(host.get("currentItem").value.toString(), url);
    ASSERT_EQ(host.call("clear").hr, S_OK);
    EXPECT_EQ(host.get("currentItem").value.toString(), QString());
    // After clearing, the mode is a named one, unlike the empty text a new control reports.
    EXPECT_EQ(host.get("playMode").value.toString(), QStringLiteral("NormalMode"));
}

TEST_F(SonatrixDispatch, UpdateCursorWithOneArgumentDoesNotJump)
{
    auto server = serve(muLawRecording(6));
    ASSERT_EQ(host.call("add", { server->url(QStringLiteral("/call.ogg")) }).hr, S_OK);
    // Short, so it starts only once complete; paused, the cursor moves only
    // when told to.
    ASSERT_TRUE(waitUntil([&] { return !heard("downloading").isEmpty() && heard("downloading").last().value(1) == "complete"; }));
    ASSERT_EQ(host.call("pause").hr, S_OK);

    // Positions are in milliseconds and domains in seconds. Half of the 10 s window is 5 s, so a
    // jump to 2000 ms puts the left edge at 2 - 5 = -3, before the recording begins.
    const struct {
        QVariantList args;
        double fromDomain;
    } cases[] = {
        // Inside the window with nothing beyond its right edge: no move.
        { { 2000 }, 0.0 },
        { { 2000, false }, 0.0 },
        // A jump centres the 10 s window on the cursor.
        { { 2000, true }, -3.0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.size());
        // Every case starts from the same window, so a move made by one cannot pass for the result
        // of the next.
        ASSERT_EQ(host.put("fromDomain", 0.0).hr, S_OK);
        ASSERT_EQ(host.put("toDomain", 6.0).hr, S_OK);
        const qsizetype before = heard("playTime").size();
        ASSERT_EQ(host.call("updateCursor", c.args).hr, S_OK);
        EXPECT_EQ(host.get("fromDomain").value.toDouble(), c.fromDomain);
        EXPECT_EQ(host.get("position").value.toInt(), 2000);
        ASSERT_TRUE(hears("playTime", int(before) + 1));
        EXPECT_EQ(texts(heard("playTime").last()), (std::vector<std::string> { "0:00:02.000", decodedLength() }));
    }
}

TEST_F(SonatrixDispatch, BadCallsGetTheirResultAndChangeNothing)
{
    const DISPID seek = host.memberId("seek");
    const DISPID minlength = host.memberId("minlength");
    const DISPID scanList = host.memberId("scanList");
    const DISPID playFor = host.memberId("playFor");
    const DISPID playSegment = host.memberId("playSegment");
    // The numbers themselves are pinned, as hosts may call by identifier without asking for the
    // name again.
    ASSERT_EQ(seek, 109);
    ASSERT_EQ(minlength, 58);
    EXPECT_EQ(host.memberId("SEEK"), seek); // names in any letter case

    // An unknown name fails in the lookup, before anything is invoked; an unknown identifier below
    // fails in the invocation, with a different result.
    EXPECT_EQ(host.call("noSuchMethod").hr, DISP_E_UNKNOWNNAME);
    EXPECT_EQ(host.get("noSuchProperty").hr, DISP_E_UNKNOWNNAME);
    EXPECT_EQ(host.call("timeClicked", { 1.0 }).hr, DISP_E_UNKNOWNNAME); // protected slot

    // The limit follows from milliseconds in an int, at most 2,147,483,647. 2,147,483 s gives
    // 2,147,483,000 and fits; one second more gives 2,147,484,000 and does not. For `playFor` the
    // sum counts too: 2,000,000 and 200,000 each fit, but they end at 2,200,000 s.
    const struct {
        DISPID member;
        WORD flags;
        QVariantList args;
        HRESULT hr;
    } cases[] = {
        // Identifiers the interface does not use.
        { 9, DISPATCH_PROPERTYGET, {}, DISP_E_MEMBERNOTFOUND },
        { 36, DISPATCH_PROPERTYGET, {}, DISP_E_MEMBERNOTFOUND },
        { 999, DISPATCH_METHOD, {}, DISP_E_MEMBERNOTFOUND },
        { -5, DISPATCH_METHOD, {}, DISP_E_MEMBERNOTFOUND },
        // A method is not a property, and read-only properties take nothing.
        { seek, DISPATCH_PROPERTYGET, {}, DISP_E_MEMBERNOTFOUND },
        { 53, DISPATCH_PROPERTYPUT, { 5 }, DISP_E_MEMBERNOTFOUND },
        { 60, DISPATCH_PROPERTYPUT, { "x" }, DISP_E_MEMBERNOTFOUND },
        { 61, DISPATCH_PROPERTYPUT, { "x" }, DISP_E_MEMBERNOTFOUND },
        // Argument counts.
        { seek, DISPATCH_METHOD, {}, DISP_E_BADPARAMCOUNT },
        { seek, DISPATCH_METHOD, { 1, 2 }, DISP_E_BADPARAMCOUNT },
        { 122, DISPATCH_METHOD, {}, DISP_E_BADPARAMCOUNT },
        { 122, DISPATCH_METHOD, { 1, true, 3 }, DISP_E_BADPARAMCOUNT },
        { minlength, DISPATCH_PROPERTYPUT, { 1, 2 }, DISP_E_BADPARAMCOUNT },
        { minlength, DISPATCH_PROPERTYGET, { 1 }, DISP_E_BADPARAMCOUNT },
        // Types.
        { seek, DISPATCH_METHOD, { "soon" }, DISP_E_TYPEMISMATCH },
        { seek, DISPATCH_METHOD, { QVariant(QVariantList { 1 }) }, DISP_E_TYPEMISMATCH },
        // Numbers past an int, and seconds past what milliseconds in an
        // int hold (2,147,483 s): the player's arithmetic must never see them.
        { seek, DISPATCH_METHOD, { 1e12 }, DISP_E_OVERFLOW },
        { seek, DISPATCH_METHOD, { 2147484 }, DISP_E_OVERFLOW },
        { seek, DISPATCH_METHOD, { -2147484 }, DISP_E_OVERFLOW },
        { seek, DISPATCH_METHOD, { 2147483647 }, DISP_E_OVERFLOW },
        { scanList, DISPATCH_METHOD, { "a.ogg", 2147484 }, DISP_E_OVERFLOW },
        { playFor, DISPATCH_METHOD, { 2147484, 1 }, DISP_E_OVERFLOW },
        { playFor, DISPATCH_METHOD, { 1, 2147484 }, DISP_E_OVERFLOW },
        { playFor, DISPATCH_METHOD, { 2000000, 200000 }, DISP_E_OVERFLOW }, // the end
        { playSegment, DISPATCH_METHOD, { "a.ogg", 2147483647, 2147483647 }, DISP_E_OVERFLOW },
        { 99, DISPATCH_METHOD, { QPoint(1, 2) }, DISP_E_TYPEMISMATCH },
        { 122, DISPATCH_METHOD, { 1000, QVariantList {} }, DISP_E_TYPEMISMATCH },
        { minlength, DISPATCH_PROPERTYPUT, { "ten" }, DISP_E_TYPEMISMATCH },
        { minlength, DISPATCH_PROPERTYPUT, { QVariant() }, DISP_E_TYPEMISMATCH },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.member << " flags " << c.flags << " args " << c.args.size());
        // Invoked by identifier, since going by name could not reach unused identifiers or pair a
        // member with the wrong kind of access.
        EXPECT_EQ(host.invoke(c.member, c.flags, c.args).hr, c.hr);
    }
    // These are the values of a new control, so no refused call left a trace.
    EXPECT_EQ(host.get("minlength").value, 10);
    EXPECT_EQ(host.get("position").value, 0);
    EXPECT_EQ(host.get("currentItem").value, QString());
    EXPECT_EQ(host.get("playMode").value, QString());

    // The largest times still go through.
    EXPECT_EQ(host.call("seek", { 2147483 }).hr, S_OK);
    // The limit is the same on the negative side, where -2147484 was refused above.
    EXPECT_EQ(host.call("seek", { -2147483 }).hr, S_OK);
}

TEST_F(SonatrixDispatch, MinlengthIsReadAndWritten)
{
    ASSERT_EQ(host.put("minlength", 4).hr, S_OK);
    EXPECT_EQ(host.get("minlength").value, 4);
    // The method and the property must share one value, and the read below also spells the name in
    // another letter case.
    ASSERT_EQ(host.call("setMinPlayLength", { 7 }).hr, S_OK);
    EXPECT_EQ(host.get("MinLength").value, 7);
}
