// The control through the C view alone (sonatrix/sonatrix.h), as a host in
// another language meets it: the exports of the loaded library, C values
// in and out, events in a C callback. The test program's QApplication is
// the one the library's application calls find.

#include "tests/control/SonatrixHost.h"

#include <sonatrix/sonatrix.h>

#include <QTemporaryDir>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

using namespace sonatrixtest;

namespace {

// A missing export is recorded as a failure but not a fatal one, since googletest's ASSERT macros
// work only in functions returning void. Callers have to check for null before they call the
// result.
template <class Entry>
Entry cEntry(const char* name)
{
    const Entry entry = libraryEntry<Entry>(name);
    EXPECT_NE(entry, nullptr) << name;
    return entry;
}

SonatrixVariant integer(int32_t v) { return { SONATRIX_VT_INT, v, 0.0, nullptr }; }
SonatrixVariant truth(bool v) { return { SONATRIX_VT_BOOL, v ? 1 : 0, 0.0, nullptr }; }
SonatrixVariant real(double v) { return { SONATRIX_VT_DOUBLE, 0, v, nullptr }; }
// Only the pointer is stored, so the text has to stay alive for as long as the value is used.
SonatrixVariant text(const char* v) { return { SONATRIX_VT_STRING, 0, 0.0, v }; }

// A value as the test compares it: its type and its one field that counts.
std::string shown(const SonatrixVariant& v)
{
    // std::to_string writes doubles with six decimals, so 2.5 becomes "double 2.500000". The type
    // is part of the text, which keeps int 1, bool true and double 1 apart.
    switch (v.type) {
    case SONATRIX_VT_EMPTY: return "empty";
    case SONATRIX_VT_BOOL: return v.intValue ? "bool true" : "bool false";
    case SONATRIX_VT_INT: return "int " + std::to_string(v.intValue);
    case SONATRIX_VT_DOUBLE: return "double " + std::to_string(v.doubleValue);
    // A string value may carry a null pointer, and std::string must not be built from one.
    case SONATRIX_VT_STRING: return std::string("string ") + (v.text ? v.text : "(null)");
    }
    return "type " + std::to_string(v.type);
}

// One callback as it was heard. The values are turned into strings at once, so nothing here relies
// on the callback's pointers after it has returned.
struct Event {
    int32_t id;
    std::string name;
    std::vector<std::string> args;
};

// Creates one control for each test through the C entry points and records its events. The entries
// are looked up while the fixture is constructed, so SetUp can check them before the first call.
class SonatrixCView : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(invoke && advise && unadvise && runEvents && quitEvents);
        const auto getClassObject = cEntry<SonatrixGetClassObjectFn>(SONATRIX_GET_CLASS_OBJECT);
        ASSERT_NE(getClassObject, nullptr);
        const SonatrixGuid classId = SONATRIX_CLASS_ID;
        const SonatrixGuid factoryId = SONATRIX_IID_ICLASSFACTORY;
        const SonatrixGuid dispatchId = SONATRIX_IID_IDISPATCH;
        SonatrixClassFactory* factory = nullptr;
        ASSERT_EQ(getClassObject(&classId, &factoryId, reinterpret_cast<void**>(&factory)), SONATRIX_S_OK);
        const SonatrixResult hr
            = factory->vtbl->CreateInstance(factory, nullptr, &dispatchId, reinterpret_cast<void**>(&control));
        // Released before the result is looked at, so a failed CreateInstance does not leak the
        // factory.
        factory->vtbl->Release(factory);
        ASSERT_EQ(hr, SONATRIX_S_OK);
        ASSERT_NE(control, nullptr);
    }
    void TearDown() override
    {
        // Null when SetUp failed early, or when a test's callback has released the control itself
        // and cleared the pointer.
        if (control)
            control->vtbl->Release(control);
        settle();
    }

    SonatrixResult put(const char* name, SonatrixVariant value)
    {
        return invoke(control, name, SONATRIX_DISPATCH_PROPERTYPUT, &value, 1, nullptr);
    }
    // Not fatal on failure because it returns a value; the caller then compares with whatever
    // result holds, usually "empty".
    std::string get(const char* name)
    {
        SonatrixVariant result {};
        EXPECT_EQ(invoke(control, name, SONATRIX_DISPATCH_PROPERTYGET, nullptr, 0, &result), SONATRIX_S_OK) << name;
        return shown(result);
    }

    // Static, because a C callback has no this pointer; the fixture comes in through the context
    // given to advise.
    static void record(void* context, int32_t id, const char* name, const SonatrixVariant* args, int32_t count)
    {
        auto* self = static_cast<SonatrixCView*>(context);
        Event e { id, name ? name : "", {} };
        for (int32_t i = 0; i < count; ++i)
            e.args.push_back(shown(args[i]));
        // Stored before the check for the quit, so the event that ends a run can already be found
        // when runEvents returns.
        self->events.push_back(e);
        if (e.name == self->quitOn)
            self->quitEvents();
    }
    // Searches from the newest event back. The pointer goes into the events vector and is no
    // longer valid once another event is recorded, so no loop may run while it is in use.
    const Event* last(const std::string& name) const
    {
        for (auto e = events.rbegin(); e != events.rend(); ++e) {
            if (e->name == name)
                return &*e;
        }
        return nullptr;
    }

    // These initialisers run before SetUp. A missing export leaves a null pointer, which the first
    // assertion of SetUp turns into a skipped test.
    const SonatrixInvokeFn invoke = cEntry<SonatrixInvokeFn>(SONATRIX_INVOKE);
    const SonatrixAdviseFn advise = cEntry<SonatrixAdviseFn>(SONATRIX_ADVISE);
    const SonatrixUnadviseFn unadvise = cEntry<SonatrixUnadviseFn>(SONATRIX_UNADVISE);
    const SonatrixRunEventsFn runEvents = cEntry<SonatrixRunEventsFn>(SONATRIX_RUN_EVENTS);
    const SonatrixQuitEventsFn quitEvents = cEntry<SonatrixQuitEventsFn>(SONATRIX_QUIT_EVENTS);
    SonatrixUnknown* control = nullptr;
    std::vector<Event> events;
    // The name of the event whose arrival asks the running event loop to end.
    std::string quitOn;
};

} // namespace

TEST_F(SonatrixCView, PropertiesTakeAndGiveCValuesOfTheirTypes)
{
    // Some cases differ only in letter case or in the type given, and the text read back always
    // shows the property's own type: the text "7" reads as "int 7" and 0x11 as "int 17". The bytes
    // \xC3\xA9 are one accented letter in UTF-8 and must come back unchanged.
    const struct {
        const char* name;
        SonatrixVariant value;
        const char* reads;
    } cases[] = {
        { "minlength", integer(4), "int 4" },
        // A text or a double that is a whole number converts; the property
        // keeps its own type.
        { "minlength", text("7"), "int 7" },
        { "MINLENGTH", real(3.0), "int 3" },
        { "useCache", truth(true), "bool true" },
        { "useCache", integer(0), "bool false" },
        { "fromDomain", real(2.5), "double 2.500000" },
        { "title", text("Call 17 \xC3\xA9"), "string Call 17 \xC3\xA9" },
        { "drawFlags", integer(0x11), "int 17" },
    };
    // All cases share one control, and neighbouring cases for the same property use different
    // values, so a put that did nothing would leave the earlier value to be read.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + (" = " + shown(c.value)));
        EXPECT_EQ(put(c.name, c.value), SONATRIX_S_OK);
        EXPECT_EQ(get(c.name), c.reads);
    }
}

TEST_F(SonatrixCView, ByReferenceParametersComeBackInTheArguments)
{
    SonatrixVariant range[] = { real(1.5), real(4.0) };
    ASSERT_EQ(invoke(control, "setSelection", SONATRIX_DISPATCH_METHOD, range, 2, nullptr), SONATRIX_S_OK);
    // Both start at 0, so 1.5 and 4.0 can only have been written by the call. The array serves as
    // input and output and has to be writable.
    SonatrixVariant out[] = { real(0), real(0) };
    ASSERT_EQ(invoke(control, "selection", SONATRIX_DISPATCH_METHOD, out, 2, nullptr), SONATRIX_S_OK);
    EXPECT_EQ(shown(out[0]), "double 1.500000");
    EXPECT_EQ(shown(out[1]), "double 4.000000");
}

TEST_F(SonatrixCView, BadCallsFailWithTheirCodeAndLeaveTheResultEmpty)
{
    const SonatrixVariant nullText = text(nullptr);
    // A type tag outside the known set, with every other field filled in.
    const SonatrixVariant unknownType { 99, 0, 0.0, nullptr };
    // The failures come from different stages: finding the member, reading the C values, counting
    // and converting them, and the method itself. 2147484 fits an int, but a thousand times that
    // is 2147484000, just past the 32-bit limit of 2147483647, while 2147483 seconds would still
    // fit as milliseconds.
    const struct {
        const char* what;
        const char* member;
        uint16_t flags;
        std::vector<SonatrixVariant> args;
        SonatrixResult expected;
    } cases[] = {
        { "unknown member", "noSuchMember", SONATRIX_DISPATCH_METHOD, {}, SONATRIX_DISP_E_UNKNOWNNAME },
        { "too few arguments", "seek", SONATRIX_DISPATCH_METHOD, {}, SONATRIX_DISP_E_BADPARAMCOUNT },
        { "too many arguments", "play", SONATRIX_DISPATCH_METHOD, { integer(1) }, SONATRIX_DISP_E_BADPARAMCOUNT },
        { "text that is no number", "seek", SONATRIX_DISPATCH_METHOD, { text("soon") }, SONATRIX_DISP_E_TYPEMISMATCH },
        { "seconds past what the control counts", "seek", SONATRIX_DISPATCH_METHOD, { integer(2147484) },
          SONATRIX_DISP_E_OVERFLOW },
        { "read-only property", "position", SONATRIX_DISPATCH_PROPERTYPUT, { integer(5) }, SONATRIX_DISP_E_MEMBERNOTFOUND },
        { "text of NULL", "add", SONATRIX_DISPATCH_METHOD, { nullText }, SONATRIX_E_INVALIDARG },
        { "value of no known type", "seek", SONATRIX_DISPATCH_METHOD, { unknownType }, SONATRIX_E_INVALIDARG },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // invoke may write into its arguments, so each case works on its own copy.
        std::vector<SonatrixVariant> args = c.args;
        // Filled with a value beforehand, so "empty" afterwards shows that a failing call clears
        // the result.
        SonatrixVariant result = integer(42);
        EXPECT_EQ(invoke(control, c.member, c.flags, args.data(), int32_t(args.size()), &result), c.expected);
        EXPECT_EQ(shown(result), "empty");
    }
    // A missing control or member name is a bad pointer, while an argument count that does not fit
    // the array is a bad argument. A null array is accepted with a count of 0, as play and stop
    // are called without any.
    EXPECT_EQ(invoke(nullptr, "play", SONATRIX_DISPATCH_METHOD, nullptr, 0, nullptr), SONATRIX_E_POINTER);
    EXPECT_EQ(invoke(control, nullptr, SONATRIX_DISPATCH_METHOD, nullptr, 0, nullptr), SONATRIX_E_POINTER);
    EXPECT_EQ(invoke(control, "seek", SONATRIX_DISPATCH_METHOD, nullptr, 1, nullptr), SONATRIX_E_INVALIDARG);
    EXPECT_EQ(invoke(control, "seek", SONATRIX_DISPATCH_METHOD, nullptr, -1, nullptr), SONATRIX_E_INVALIDARG);
    // The control stays usable.
    EXPECT_EQ(get("minlength"), "int 10");
}

TEST_F(SonatrixCView, CallsFromAnotherThreadAreRefused)
{
    uint32_t cookie = 0;
    ASSERT_EQ(advise(control, &SonatrixCView::record, this, &cookie), SONATRIX_S_OK);
    SonatrixResult hr[3] = {};
    SonatrixVariant result = integer(1);
    // Not zero at the start, so the 0 checked below shows that a refused advise clears the cookie.
    uint32_t otherCookie = 7;
    // Joined at once, so the locals captured by reference outlive the thread and its results can
    // be read without a lock.
    std::thread([&] {
        hr[0] = invoke(control, "minlength", SONATRIX_DISPATCH_PROPERTYGET, nullptr, 0, &result);
        hr[1] = advise(control, &SonatrixCView::record, this, &otherCookie);
        hr[2] = unadvise(control, cookie);
    }).join();
    for (SonatrixResult r : hr)
        EXPECT_EQ(r, SONATRIX_RPC_E_WRONG_THREAD);
    // The refused get returned nothing, not even the value that was there before.
    EXPECT_EQ(shown(result), "empty");
    EXPECT_EQ(otherCookie, 0u);
    // The connection made on the right thread is still there.
    EXPECT_EQ(unadvise(control, cookie), SONATRIX_S_OK);
}

TEST_F(SonatrixCView, EventsReachTheCallbackByNameWhileTheLibraryRunsTheLoop)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("call.ogg"));
    {
        // The inner scope closes the file, so all of it is on disk before the control opens it.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(muLawRecording(3));
    }
    const std::string url = QUrl::fromLocalFile(path).toString().toStdString();

    uint32_t cookie = 0;
    ASSERT_EQ(advise(control, &SonatrixCView::record, this, &cookie), SONATRIX_S_OK);
    EXPECT_NE(cookie, 0u);
    ASSERT_EQ(put("minlength", integer(1)), SONATRIX_S_OK);
    // Points into url, which therefore must not change or go away while item is in use.
    SonatrixVariant item = text(url.c_str());
    // Set before add, because the event may already be raised during that call.
    quitOn = "playTime";
    ASSERT_EQ(invoke(control, "add", SONATRIX_DISPATCH_METHOD, &item, 1, nullptr), SONATRIX_S_OK);
    // The callback ends the wait once the recording plays; a quit asked
    // for inside add() ends the next run at once, which is as good.
    while (!last("playTime") && runEvents(10000) == SONATRIX_S_OK) {
    }
    // The pointers from last() stay valid through these checks, since no loop runs and so no event
    // is recorded until they are done.
    const Event* nowPlaying = last("nowPlaying");
    ASSERT_NE(nowPlaying, nullptr);
    EXPECT_EQ(nowPlaying->id, 6);
    EXPECT_EQ(nowPlaying->args, std::vector<std::string> { "string " + url });
    const Event* downloading = last("downloading");
    ASSERT_NE(downloading, nullptr);
    EXPECT_EQ(downloading->id, 7);
    ASSERT_EQ(downloading->args.size(), 3u);
    EXPECT_EQ(downloading->args[0], "string " + url);
    // rfind with position 0 is a test for the beginning of the text. Only the type is checked,
    // because the number depends on how far the download had come.
    EXPECT_EQ(downloading->args[2].rfind("int ", 0), 0u) << downloading->args[2];
    const Event* playTime = last("playTime");
    ASSERT_NE(playTime, nullptr);
    EXPECT_EQ(playTime->id, 12);
    ASSERT_EQ(playTime->args.size(), 2u);
    // Accepts any position from 0:00:00 to 0:00:09, since the exact second depends on timing.
    EXPECT_EQ(playTime->args[0].rfind("string 0:00:0", 0), 0u) << playTime->args[0];

    // Nothing is heard once unadvised, and a cookie unadvises once.
    ASSERT_EQ(unadvise(control, cookie), SONATRIX_S_OK);
    EXPECT_EQ(unadvise(control, cookie), SONATRIX_CONNECT_E_NOCONNECTION);
    const size_t heardBefore = events.size();
    ASSERT_EQ(invoke(control, "stop", SONATRIX_DISPATCH_METHOD, nullptr, 0, nullptr), SONATRIX_S_OK);
    // SONATRIX_S_FALSE means the time ran out with no quit asked for. The loop really ran, so an
    // event raised by stop had its chance to be delivered.
    EXPECT_EQ(runEvents(50), SONATRIX_S_FALSE);
    EXPECT_EQ(events.size(), heardBefore);
}

TEST_F(SonatrixCView, ACallbackMayUnadviseAndReleaseTheControl)
{
    // What the callback needs. It holds the address of the fixture's control pointer and not a
    // copy, so that clearing it in the callback also keeps TearDown from releasing the control
    // again.
    struct Leaving {
        SonatrixUnadviseFn unadvise;
        SonatrixUnknown** control;
        uint32_t cookie;
        int heard;
    } leaving { unadvise, &control, 0, 0 };
    // Captures nothing, which is what lets the lambda convert to a plain C function pointer; all
    // its state comes through the context.
    const auto leave = [](void* context, int32_t, const char*, const SonatrixVariant*, int32_t) {
        auto* l = static_cast<Leaving*>(context);
        // Counts a later call but does not act on it, as the control pointer is null by then. The
        // check for exactly 1 at the end would show such a call.
        if (l->heard++ > 0)
            return;
        // Unadvise has to come before Release: it needs a live control, and the release may drop
        // the last reference.
        EXPECT_EQ(l->unadvise(*l->control, l->cookie), SONATRIX_S_OK);
        (*l->control)->vtbl->Release(*l->control);
        *l->control = nullptr;
    };
    // advise writes the cookie straight into the struct the callback reads, so it is in place
    // before any event can arrive.
    ASSERT_EQ(advise(control, leave, &leaving, &leaving.cookie), SONATRIX_S_OK);
    SonatrixVariant item = text("/nonexistent/call.ogg");
    // A missing file: nowPlaying, a status and the end of the download,
    // of which the callback hears the first only.
    ASSERT_EQ(invoke(control, "add", SONATRIX_DISPATCH_METHOD, &item, 1, nullptr), SONATRIX_S_OK);
    // Runs in short slices and stops once the callback has been heard; the limit of 100 turns
    // makes a lost event fail the check and not hang.
    for (int turn = 0; turn < 100 && leaving.heard == 0; ++turn)
        runEvents(50);
    EXPECT_EQ(leaving.heard, 1);
    EXPECT_EQ(control, nullptr);
    // Gives the remaining events of the failed download a chance to arrive after the release. None
    // may reach the callback.
    EXPECT_EQ(runEvents(100), SONATRIX_S_FALSE);
    EXPECT_EQ(leaving.heard, 1);
}

TEST(SonatrixCClassObject, IsTheFactoryOfTheControlOnly)
{
    const auto getClassObject = cEntry<SonatrixGetClassObjectFn>(SONATRIX_GET_CLASS_OBJECT);
    ASSERT_NE(getClassObject, nullptr);
    const SonatrixGuid classId = SONATRIX_CLASS_ID;
    const SonatrixGuid interfaceId = SONATRIX_INTERFACE_ID;
    const SonatrixGuid factoryId = SONATRIX_IID_ICLASSFACTORY;
    // Holds its own address, simply to be something other than null; a null afterwards must have
    // been written by the call.
    void* object = &object;
    // A valid id of the same library, but of an interface and not of the class, so it must be
    // refused.
    EXPECT_EQ(getClassObject(&interfaceId, &factoryId, &object), SONATRIX_CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(object, nullptr);
    object = &object;
    EXPECT_EQ(getClassObject(nullptr, &factoryId, &object), SONATRIX_E_POINTER);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(getClassObject(&classId, nullptr, &object), SONATRIX_E_POINTER);
    EXPECT_EQ(getClassObject(&classId, &factoryId, nullptr), SONATRIX_E_POINTER);
}

TEST(SonatrixCApplication, WorksWithTheHostsApplicationAndBoundsItsWaits)
{
    const auto create = cEntry<SonatrixCreateApplicationFn>(SONATRIX_CREATE_APPLICATION);
    const auto destroy = cEntry<SonatrixDestroyApplicationFn>(SONATRIX_DESTROY_APPLICATION);
    const auto run = cEntry<SonatrixRunEventsFn>(SONATRIX_RUN_EVENTS);
    const auto quit = cEntry<SonatrixQuitEventsFn>(SONATRIX_QUIT_EVENTS);
    ASSERT_TRUE(create && destroy && run && quit);

    // The process has its application: it is used, and not the library's
    // to delete.
    EXPECT_EQ(create(), SONATRIX_S_FALSE);
    EXPECT_EQ(destroy(), SONATRIX_S_FALSE);

    // A negative wait is refused and not read as a wait without end.
    EXPECT_EQ(run(-1), SONATRIX_E_INVALIDARG);
    EXPECT_EQ(run(20), SONATRIX_S_FALSE);
    // A quit with no loop running ends the next one at once, and only that.
    EXPECT_EQ(quit(), SONATRIX_S_OK);
    // The long limit tells the two outcomes apart: only a quit gives SONATRIX_S_OK, while running
    // out of time would give SONATRIX_S_FALSE.
    EXPECT_EQ(run(60000), SONATRIX_S_OK);
    // The earlier quit was used up by the run before, so this one lasts its full time.
    EXPECT_EQ(run(20), SONATRIX_S_FALSE);
    // A quit from inside the loop ends it.
    QTimer::singleShot(10, [quit] { quit(); });
    EXPECT_EQ(run(60000), SONATRIX_S_OK);

    SonatrixResult elsewhere[3] = {};
    // The thread is joined before the results are read, and run(10) would come back even if it
    // were not refused.
    std::thread([&] { elsewhere[0] = create(); elsewhere[1] = run(10); elsewhere[2] = quit(); }).join();
    for (SonatrixResult hr : elsewhere)
        EXPECT_EQ(hr, SONATRIX_RPC_E_WRONG_THREAD);
    // The refused quit left nothing pending.
    EXPECT_EQ(run(20), SONATRIX_S_FALSE);
}
