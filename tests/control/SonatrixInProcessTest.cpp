// The control's in-process interface, asked for on the loaded library as
// the desktop window asks for it, and the published constants against what
// the control does with them.

#include "sonatrix/SonatrixConstants.h"
#include "sonatrix/SonatrixInProcess.h"
#include "tests/control/SonatrixHost.h"

#include <cmath>

using namespace sonatrixtest;

namespace {

// Holds one reference to the interface for the length of a test: SetUp gets it from the host, the
// tests call through it, and TearDown gives it back.
class SonatrixInProcess : public SonatrixHostTest {
protected:
    void SetUp() override
    {
        SonatrixHostTest::SetUp();
        // A fatal failure here keeps the test body from running, so the tests can use control
        // without checking it for null.
        ASSERT_EQ(host.queryInterface(IID_ISonatrixInProcess, reinterpret_cast<void**>(&control)), S_OK);
        ASSERT_NE(control, nullptr);
    }
    void TearDown() override
    {
        // TearDown also runs after a SetUp that failed, when control may still be null. In the
        // test that deletes the widget, this Release comes after the widget is gone, so the object
        // behind the interface has to outlive it.
        if (control)
            control->Release();
    }

    ISonatrixInProcess* control = nullptr;
};

} // namespace

TEST_F(SonatrixInProcess, SeeksToTheMillisecondAndTellsFailuresAndEvents)
{
    auto server = serve(muLawRecording(6));
    const QString url = server->url(QStringLiteral("/call.ogg"));
    ASSERT_EQ(host.call("add", { url }).hr, S_OK);
    // Looks at the second argument, the status, of the latest downloading event. Before the first
    // event the index is -1, for which value() gives an empty default, so the condition is simply
    // not met yet.
    ASSERT_TRUE(waitUntil([&] { return heard("downloading").value(heard("downloading").size() - 1).value(1) == "complete"; }));
    // The position has to stand still between a seek and its reading, since exact milliseconds are
    // compared below.
    ASSERT_EQ(host.call("pause").hr, S_OK);

    EXPECT_EQ(control->SeekMilliseconds(2345), S_OK);
    EXPECT_EQ(host.get("position").value.toInt(), 2345);
    // SeekBy counts from the current position: 2345 - 345 = 2000.
    EXPECT_EQ(control->SeekBy(-345), S_OK);
    EXPECT_EQ(host.get("position").value.toInt(), 2000);

    // Filled beforehand so that the empty text below can only come from the call writing it.
    QString failure = QStringLiteral("stale");
    EXPECT_EQ(control->GetFailureOf(url, &failure), S_OK);
    EXPECT_EQ(failure, QString());
    // An address that was never added is no error: the result is S_OK with an empty text, as for a
    // recording that has not failed.
    EXPECT_EQ(control->GetFailureOf(QStringLiteral("http://127.0.0.1:1/not-listed.ogg"), &failure), S_OK);
    EXPECT_EQ(failure, QString());
    QVariantList events { 1 };
    EXPECT_EQ(control->GetStatusEvents(&events), S_OK);
    EXPECT_EQ(events, QVariantList()) << "a recording without status events";
    EXPECT_EQ(control->FitWholeCall(), S_OK);
}

TEST_F(SonatrixInProcess, RepeatModesAreTheThreePublishedOnes)
{
    // Starts at a value SetRepeatMode refuses, so a GetRepeatMode that wrote nothing would show.
    int mode = -1;
    ASSERT_EQ(control->GetRepeatMode(&mode), S_OK);
    EXPECT_EQ(mode, SONATRIX_REPEAT_LIST) << "a host of the control gets the list wrapping around";
    // The list mode comes last on purpose: the loop over bad values below expects to find it still
    // set.
    for (const int m : { SONATRIX_REPEAT_ONE, SONATRIX_STOP_AT_END, SONATRIX_REPEAT_LIST }) {
        EXPECT_EQ(control->SetRepeatMode(m), S_OK);
        ASSERT_EQ(control->GetRepeatMode(&mode), S_OK);
        EXPECT_EQ(mode, m);
    }
    for (const int bad : { -1, 3, 1000 }) {
        // A refused value must leave the mode in force untouched, so each refusal is followed by a
        // reading.
        EXPECT_EQ(control->SetRepeatMode(bad), E_INVALIDARG) << bad;
        ASSERT_EQ(control->GetRepeatMode(&mode), S_OK);
        EXPECT_EQ(mode, SONATRIX_REPEAT_LIST) << bad;
    }
    EXPECT_EQ(control->GetRepeatMode(nullptr), E_POINTER);
    EXPECT_EQ(control->GetFailureOf(QString(), nullptr), E_POINTER);
    EXPECT_EQ(control->GetStatusEvents(nullptr), E_POINTER);
}

// The interface answers with the control's own identity and counts on it.
TEST_F(SonatrixInProcess, BelongsToTheControlsObject)
{
    // COM requires a query for IID_IUnknown to give the same pointer through whichever interface
    // of an object it is asked, so comparing the two pointers tells whether they belong to one
    // object.
    IUnknown* fromIt = nullptr;
    IUnknown* fromHost = nullptr;
    ASSERT_EQ(control->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&fromIt)), S_OK);
    ASSERT_EQ(host.queryInterface(IID_IUnknown, reinterpret_cast<void**>(&fromHost)), S_OK);
    EXPECT_EQ(fromIt, fromHost);
    // Each successful query added a reference, which has to be given back apart from the fixture's
    // own.
    fromIt->Release();
    fromHost->Release();
    IObjectSafety* safety = nullptr;
    EXPECT_EQ(control->QueryInterface(IID_IObjectSafety, reinterpret_cast<void**>(&safety)), S_OK);
    // EXPECT_EQ does not end the test, so the pointer may be null here after a failed query.
    if (safety)
        safety->Release();
}

// A host holding the interface past the widget's end gets a result, not a
// call into a deleted player.
TEST_F(SonatrixInProcess, AfterTheWidgetIsGoneEveryCallIsUnexpected)
{
    // The fixture still holds its reference at this point. All output pointers below are valid,
    // and SetHitMarks with an empty list and -1 succeeds while the widget lives, so E_UNEXPECTED
    // cannot be put down to bad arguments.
    delete host.widget();
    int mode = 0;
    QString text;
    QVariantList events;
    EXPECT_EQ(control->SeekMilliseconds(1000), E_UNEXPECTED);
    EXPECT_EQ(control->SeekBy(1000), E_UNEXPECTED);
    EXPECT_EQ(control->SetRepeatMode(SONATRIX_REPEAT_ONE), E_UNEXPECTED);
    EXPECT_EQ(control->GetRepeatMode(&mode), E_UNEXPECTED);
    EXPECT_EQ(control->FitWholeCall(), E_UNEXPECTED);
    EXPECT_EQ(control->GetFailureOf(QString(), &text), E_UNEXPECTED);
    EXPECT_EQ(control->GetStatusEvents(&events), E_UNEXPECTED);
    EXPECT_EQ(control->SetHitMarks({}, -1), E_UNEXPECTED);
    EXPECT_EQ(control->GetWords(&events), E_UNEXPECTED);
}

TEST_F(SonatrixInProcess, TheWordsComeAsListsWithoutTheAlternatives)
{
    auto server = serve(muLawRecording(3));
    ASSERT_EQ(host.call("add", { server->url(QStringLiteral("/call.ogg")) }).hr, S_OK);
    ASSERT_TRUE(waitUntil([&] { return heard("downloading").value(heard("downloading").size() - 1).value(1) == "complete"; }));
    QVariantList legs { 1 };
    ASSERT_EQ(control->GetWords(&legs), S_OK);
    EXPECT_EQ(legs, QVariantList()) << "no words yet";
    // Setting the property supplies the words without running a recognition. The times are exact
    // binary fractions, so they can be compared for equality after the JSON is read.
    host.put("transcript", QStringLiteral(R"({"legs":[{"leg":1,"words":[{"word":"hi","start":0.5,"end":0.75,"confidence":0.5}],
        "alternatives":[{"word":"high","start":0.5,"end":0.75,"confidence":0.25}]}]})"));
    ASSERT_EQ(control->GetWords(&legs), S_OK);
    const QVariantList hi { QStringLiteral("hi"), 0.5, 0.75 };
    // The nesting is a list of legs, each a leg number and its list of words, each word a text,
    // start and end: [[1, [["hi", 0.5, 0.75]]]]. The confidence is dropped along with the
    // alternatives. The explicit QVariant wrappers keep a list holding one list from being taken
    // as a copy of the inner one.
    EXPECT_EQ(legs, (QVariantList { QVariant(QVariantList { 1, QVariant(QVariantList { QVariant(hi) }) }) }));
    EXPECT_EQ(control->GetWords(nullptr), E_POINTER);
}

TEST_F(SonatrixInProcess, HitMarksThatDoNotReadAreRefusedWhole)
{
    const QVariantList good { 0, 1.5, 2.0 };
    // Two edges that are accepted: -1 as the leg, and a hit that ends at the moment it starts.
    EXPECT_EQ(control->SetHitMarks({ QVariant(good), QVariant(QVariantList { -1, 3.0, 3.0 }) }, 1), S_OK);
    EXPECT_EQ(control->SetHitMarks({}, -1), S_OK);
    const struct {
        QVariantList hit;
        const char* why;
    } cases[] = {
        { { 2, 1.0, 2.0 }, "no such leg" },
        { { 0, 2.0, 1.0 }, "ends before it starts" },
        { { 0, 1.0 }, "a field missing" },
        { { "left", 1.0, 2.0 }, "a leg that is no number" },
        { { 0, std::nan(""), 2.0 }, "not a time" },
    };
    // The good hit goes first in each call, so one bad entry after it is enough to refuse the
    // list. The NaN case needs a check of its own in the control, because a comparison such as end
    // < start is false for NaN.
    for (const auto& c : cases)
        EXPECT_EQ(control->SetHitMarks({ QVariant(good), QVariant(c.hit) }, 0), E_INVALIDARG) << c.why;
    // A current index out of the list marks none as current.
    EXPECT_EQ(control->SetHitMarks({ QVariant(good) }, 7), S_OK);
}

using SonatrixConstants = SonatrixHostTest;

TEST_F(SonatrixConstants, TheLimitsAndTextsAreTheControlsOwn)
{
    ASSERT_EQ(host.call("clear").hr, S_OK);
    EXPECT_EQ(host.get("playMode").value.toString(), QLatin1String(SONATRIX_PLAY_MODE_NORMAL));

    // Values out of range are accepted and brought to the nearest limit, unlike a bad repeat mode:
    // a volume of 1000 is put with S_OK and reads back as SONATRIX_VOLUME_MAX.
    const struct {
        const char* property;
        QVariant put;
        QVariant read;
    } limits[] = {
        { "playbackRate", 100.0, SONATRIX_PLAYBACK_RATE_MAX },
        { "playbackRate", 0.01, SONATRIX_PLAYBACK_RATE_MIN },
        { "volume", 1000, SONATRIX_VOLUME_MAX },
        { "volume", -5, SONATRIX_VOLUME_MIN },
    };
    for (const auto& l : limits) {
        ASSERT_EQ(host.put(l.property, l.put).hr, S_OK) << l.property;
        EXPECT_EQ(host.get(l.property).value, l.read) << l.property << ' ' << l.put.toString().toStdString();
    }
    for (int leg = 0; leg < SONATRIX_LEG_COUNT; ++leg) {
        for (const auto& [put, read] : { std::pair { 1000, SONATRIX_LEG_VOLUME_MAX }, { -1, SONATRIX_LEG_VOLUME_MIN } }) {
            ASSERT_EQ(host.call("setLegVolume", { leg, put }).hr, S_OK);
            EXPECT_EQ(host.call("legVolume", { leg }).value.toInt(), read) << leg << ' ' << put;
        }
    }

    // Each bit as the control reads it back.
    for (const int flag : { SONATRIX_DRAW_AXIS, SONATRIX_DRAW_TITLE, SONATRIX_DRAW_RANGE_LABEL, SONATRIX_DRAW_LEGEND,
                            SONATRIX_DRAW_HGRID, SONATRIX_DRAW_DOMAIN_LABEL, SONATRIX_DRAW_SCROLLBAR,
                            SONATRIX_DRAW_TOOLTIPS }) {
        ASSERT_EQ(host.call("setDrawFlags", { flag }).hr, S_OK);
        // Equality with the single flag also shows that setDrawFlags replaces the earlier flags;
        // if it added to them, the second round would read back two bits.
        EXPECT_EQ(host.get("DrawFlags").value.toInt(), flag);
    }
}
