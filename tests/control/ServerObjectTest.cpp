/*
 * Drives a server object the way a host does: a class factory creates it, names resolve to
 * DISPIDs, Invoke reads, writes and calls, and advised sinks record the events it forwards. The
 * fixture keeps one counted dispatch reference and a guarded pointer to the control behind it. A
 * test that gives up that reference itself sets the pointer to null, and TearDown then checks that
 * the control, the module's object count and the aggregates are gone. Events are queued, so a sink
 * hears nothing until the test turns the Qt event loop. Sinks live on the test's stack, which
 * makes their counts a direct measure of what the object still holds.
 */
#include "control/com/ModuleLock.h"
#include "control/com/ServerModule.h"
#include "control/com/ServerObject.h"
#include "tests/control/TestControl.h"

#include <QCoreApplication>
#include <QCursor>
#include <QPoint>
#include <QPointer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <utility>

namespace {

// A host's sink; the test owns it and checks that every reference the
// object took is given back.
class RecordingSink final : public IEventSink {
public:
    // Both accepted ids give the same pointer, and each success counts one reference that the
    // asker has to give back.
    HRESULT QueryInterface(const Guid& iid, void** object) override
    {
        *object = nullptr;
        if (iid != IID_IUnknown && iid != testEventsId)
            return E_NOINTERFACE;
        *object = static_cast<IEventSink*>(this);
        AddRef();
        return S_OK;
    }
    // The count starts at 0 and not at the usual 1, because the test's own hold is not counted.
    // Release never deletes: a count of 0 only means that the object has returned everything it
    // took.
    ULONG AddRef() override { return ++references; }
    ULONG Release() override { return --references; }
    // The event is recorded before the handler runs, so a handler that looks at received.size()
    // already finds the current event in it. SinksHearEventsAfterTheCallInOrderWithAFlatStack
    // stops its chain on that number.
    HRESULT Invoke(DISPID event, const QVariantList& args) override
    {
        received.append({ event, args });
        if (onEvent)
            onEvent(event);
        return S_OK;
    }

    ULONG references = 0;
    // In order of arrival, so comparing the whole list checks order, ids and arguments at once.
    QList<std::pair<DISPID, QVariantList>> received;
    // Optional; while it is unset the sink only records.
    std::function<void(DISPID)> onEvent;
};

// A sink that refuses the events interface, for the case where Advise has to answer that it cannot
// connect. It lives on the stack and its count is constant, so it cannot be used to check for
// leaked references.
class PlainUnknown final : public IUnknown {
public:
    HRESULT QueryInterface(const Guid& iid, void** object) override
    {
        *object = nullptr;
        if (iid != IID_IUnknown)
            return E_NOINTERFACE;
        *object = this;
        return S_OK;
    }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
};

class ServerObjectTest : public ::testing::Test {
protected:
    // A failed ASSERT here makes googletest skip the test body but still run TearDown, which is
    // why TearDown copes with a null dispatch.
    void SetUp() override
    {
        IClassFactory* classFactory = nullptr;
        ASSERT_EQ(ax::ServerModule::getClassObject(testFactory(), testClassId, IID_IClassFactory,
                                                   reinterpret_cast<void**>(&classFactory)),
                  S_OK);
        ASSERT_EQ(classFactory->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&dispatch)), S_OK);
        // The object does not need its factory once it exists. From here on the fixture's dispatch
        // pointer is the one reference the tests count from.
        classFactory->Release();
        // The static_cast is valid only because this factory hands out ax::ServerObject as its
        // IDispatch; nothing checks it at run time. The qobject_cast after it is checked, and
        // gives null for a control of another class.
        control = qobject_cast<TestControl*>(static_cast<ax::ServerObject*>(dispatch)->object());
        ASSERT_TRUE(control);
    }

    // Ends every test with the same leak check. A test that forgets to release an interface it
    // asked for fails here, not where it forgot.
    void TearDown() override
    {
        if (dispatch)
            dispatch->Release();
        // QPointer becomes null by itself when its QObject is destroyed, so this proves the
        // deletion without touching freed memory.
        EXPECT_TRUE(control.isNull());
        EXPECT_EQ(ax::ModuleLock::objectCount(), 0);
        EXPECT_EQ(TestControl::aggregatesAlive, 0);
    }

    // The lookup's result code is dropped. A misspelt name therefore shows up only through the
    // code Invoke gives for the id that was left in result.
    DISPID id(const QString& name)
    {
        DISPID result = 0;
        dispatch->GetIDsOfNames({ name }, &result);
        return result;
    }

    HRESULT get(const QString& name, QVariant* value)
    {
        QVariantList none;
        return dispatch->Invoke(id(name), DISPATCH_PROPERTYGET, none, value);
    }

    HRESULT put(const QString& name, const QVariant& value)
    {
        QVariantList args { value };
        return dispatch->Invoke(id(name), DISPATCH_PROPERTYPUT, args, nullptr);
    }

    // The arguments are taken by value, so whatever Invoke writes back into them is lost. A test
    // of by-reference parameters has to call Invoke with a list of its own.
    HRESULT call(const QString& name, QVariantList args = {}, QVariant* result = nullptr)
    {
        return dispatch->Invoke(id(name), DISPATCH_METHOD, args, result);
    }

    // The pointer comes with a counted reference. The caller must release it, or the object
    // outlives the test and TearDown fails.
    IEventSource* eventSource()
    {
        IEventSource* source = nullptr;
        EXPECT_EQ(dispatch->QueryInterface(IID_IEventSource, reinterpret_cast<void**>(&source)), S_OK);
        return source;
    }

    // Counted, and released by TearDown unless null. A test that releases it early must also clear
    // it, or it would be released twice.
    IDispatch* dispatch = nullptr;
    // Does not own the control; the server object does. Tests use it both to reach the control
    // directly and to see when it has been deleted.
    QPointer<TestControl> control;
};

} // namespace

TEST_F(ServerObjectTest, InterfacesShareOneCountAndTheLastReleaseDeletesTheControl)
{
    void* unknown = nullptr;
    void* byClassInterface = nullptr;
    void* source = nullptr;
    // Each successful query adds one reference to the one from SetUp: 1 + 3 = 4. AddRef below
    // therefore answers 5 and the Release after it 4.
    ASSERT_EQ(dispatch->QueryInterface(IID_IUnknown, &unknown), S_OK);
    ASSERT_EQ(dispatch->QueryInterface(testInterfaceId, &byClassInterface), S_OK);
    ASSERT_EQ(dispatch->QueryInterface(IID_IEventSource, &source), S_OK);
    // The base interface, the class's own interface and IDispatch have to be the same pointer,
    // since a host compares IUnknown pointers to tell whether two interfaces belong to one object.
    EXPECT_EQ(unknown, static_cast<void*>(dispatch));
    EXPECT_EQ(byClassInterface, static_cast<void*>(dispatch));
    EXPECT_EQ(dispatch->AddRef(), 5u);
    EXPECT_EQ(dispatch->Release(), 4u);

    // Starts as something other than null, so that the null found afterwards must have been
    // written by the refused query.
    void* none = reinterpret_cast<void*>(1);
    EXPECT_EQ(dispatch->QueryInterface(testEventsId, &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(dispatch->QueryInterface(IID_IDispatch, nullptr), E_POINTER);

    // Down from 4 to 2, which leaves the dispatch pointer and the event source.
    static_cast<IUnknown*>(unknown)->Release();
    static_cast<IDispatch*>(byClassInterface)->Release();
    // The module counts objects and not references, so it stays at 1 while two references are
    // held.
    EXPECT_EQ(ax::ModuleLock::objectCount(), 1);
    // The events interface alone keeps the object.
    dispatch->Release();
    dispatch = nullptr;
    EXPECT_FALSE(control.isNull());
    // The returned 0 shows that this was the last reference of the whole object. The pointer must
    // not be used after this line.
    EXPECT_EQ(static_cast<IEventSource*>(source)->Release(), 0u);
    EXPECT_TRUE(control.isNull());
}

TEST_F(ServerObjectTest, TheAggregateAnswersObjectSafetyOnTheObjectsCount)
{
    // QAxBindable is a second base of the control, so its address may differ from the control's
    // own. Both routes, the cast and the lookup by name, must give the adjusted address; comparing
    // with the plain control pointer would be wrong.
    EXPECT_EQ(qobject_cast<QAxBindable*>(control.data()), static_cast<QAxBindable*>(control.data()));
    EXPECT_EQ(control->qt_metacast("QAxBindable"), static_cast<void*>(static_cast<QAxBindable*>(control.data())));

    IObjectSafety* safety = nullptr;
    ASSERT_EQ(dispatch->QueryInterface(IID_IObjectSafety, reinterpret_cast<void**>(&safety)), S_OK);
    EXPECT_EQ(TestControl::aggregatesAlive, 1);
    // The same answer comes for the dispatch id, the events id and an empty id: the options do not
    // depend on which interface is asked about.
    for (const Guid& iid : { IID_IDispatch, testEventsId, Guid {} }) {
        DWORD supported = 0, enabled = 0;
        EXPECT_EQ(safety->GetInterfaceSafetyOptions(iid, &supported, &enabled), S_OK);
        EXPECT_EQ(supported, 3u);
        EXPECT_EQ(enabled, 3u);
    }

    // Its IUnknown is the object's: back to the dispatch interface, and
    // holding it alone keeps the control.
    IDispatch* again = nullptr;
    ASSERT_EQ(safety->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&again)), S_OK);
    EXPECT_EQ(again, dispatch);
    // Gives back the reference the query added, so that safety alone holds the object once
    // dispatch is released too.
    again->Release();
    dispatch->Release();
    dispatch = nullptr;
    EXPECT_FALSE(control.isNull());
    // A 0 here means the aggregate's Release works on the object's count. With a count of its own,
    // the control would have been deleted already at the dispatch release above.
    EXPECT_EQ(safety->Release(), 0u);
}

TEST_F(ServerObjectTest, NamesResolveInAnyLetterCase)
{
    // The ids are written out as numbers because hosts may store them: a change in numbering
    // breaks this table on purpose. It mixes properties and methods, the control's own and those
    // of the base widget.
    const std::pair<const char*, DISPID> cases[] = {
        { "label", 37 }, { "LABEL", 37 }, { "Options", 40 }, { "options", 40 }, { "setlevel_1", 56 },
        { "windowtitle", 24 }, { "FocusPolicy", 18 }, { "step", 58 }, { "close", 51 },
    };
    for (const auto& [name, expected] : cases) {
        DISPID found = 0;
        EXPECT_EQ(dispatch->GetIDsOfNames({ QString::fromLatin1(name) }, &found), S_OK) << name;
        EXPECT_EQ(found, expected) << name;
    }

    // Names the host must not reach get the same answer as names that do not exist, and the id is
    // set to DISPID_UNKNOWN instead of being left alone.
    for (const char* unknown : { "nosuch", "secret", "adopt", "pinged", "" }) {
        DISPID found = 0;
        EXPECT_EQ(dispatch->GetIDsOfNames({ QString::fromLatin1(unknown) }, &found), DISP_E_UNKNOWNNAME) << unknown;
        EXPECT_EQ(found, DISPID_UNKNOWN);
    }

    // The first name is the member and the rest are its parameters, answered by their position in
    // the declaration and not in the request. step takes p_steps, then p_fast, so asking for
    // P_FAST first gives 1 and then 0.
    DISPID ids[3] = {};
    EXPECT_EQ(dispatch->GetIDsOfNames({ "Step", "P_FAST", "p_steps" }, ids), S_OK);
    EXPECT_EQ(ids[0], 58);
    EXPECT_EQ(ids[1], 1);
    EXPECT_EQ(ids[2], 0);
    // One bad parameter name fails the call, yet every slot is filled: the member still gets 58
    // and only the unknown name gets DISPID_UNKNOWN.
    EXPECT_EQ(dispatch->GetIDsOfNames({ "step", "p_slow" }, ids), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(ids[0], 58);
    EXPECT_EQ(ids[1], DISPID_UNKNOWN);
    // An empty list of names is a bad argument, while a missing place for the answer is a bad
    // pointer; the two codes are kept apart.
    EXPECT_EQ(dispatch->GetIDsOfNames({}, ids), E_INVALIDARG);
    EXPECT_EQ(dispatch->GetIDsOfNames({ "step" }, nullptr), E_POINTER);
}

TEST_F(ServerObjectTest, PropertiesReadAndWriteAsHostTypes)
{
    QVariant value;
    ASSERT_EQ(get("label", &value), S_OK);
    EXPECT_EQ(value, QVariant(QStringLiteral("new")));
    ASSERT_EQ(put("label", QStringLiteral("hello")), S_OK);
    EXPECT_EQ(control->label(), QStringLiteral("hello"));

    // A flag set travels as int both ways.
    ASSERT_EQ(get("options", &value), S_OK);
    // The metatype is checked as well as the number, because a host cannot read a QFlags type even
    // when it converts to the same int.
    EXPECT_EQ(value.metaType(), QMetaType::fromType<int>());
    EXPECT_EQ(value.toInt(), 1);
    ASSERT_EQ(put("options", 3), S_OK);
    EXPECT_EQ(control->options(), TestControl::OptionBoth);

    // Base widget properties, the cursor as its shape.
    ASSERT_EQ(put("windowTitle", QStringLiteral("Calls")), S_OK);
    EXPECT_EQ(control->windowTitle(), QStringLiteral("Calls"));
    ASSERT_EQ(put("cursor", int(Qt::CrossCursor)), S_OK);
    EXPECT_EQ(control->cursor().shape(), Qt::CrossCursor);
    ASSERT_EQ(get("cursor", &value), S_OK);
    EXPECT_EQ(value, QVariant(int(Qt::CrossCursor)));
    ASSERT_EQ(get("focusPolicy", &value), S_OK);
    // Compared with the widget's own current value, so the test does not depend on which policy
    // the control starts with.
    EXPECT_EQ(value, QVariant(int(control->focusPolicy())));

    // Read-only ones refuse a put and keep their value.
    EXPECT_EQ(put("count", 9), DISP_E_MEMBERNOTFOUND);
    // Read from the control itself: the refusal must come before anything is changed, not merely
    // be reported.
    EXPECT_EQ(control->count(), 3);
    EXPECT_EQ(put("modal", true), DISP_E_MEMBERNOTFOUND);
    ASSERT_EQ(get("count", &value), S_OK);
    EXPECT_EQ(value, QVariant(3));
}

TEST_F(ServerObjectTest, ArgumentsConvertWhenNothingIsLost)
{
    // One put with what should be read back. The third field decides which branch the loop takes,
    // so a case that leaves it invalid expects a failure.
    struct Case {
        const char* property;
        QVariant given;
        QVariant read; // invalid: the put must fail with `refused`
        HRESULT refused = DISP_E_TYPEMISMATCH;
    };
    // Text is trimmed and read as a number, any nonzero number is true, and a double given for an
    // int loses its fraction, so 1.2 reads back as 1. Not-a-number is a type mismatch while
    // infinity is an overflow. 4294967297 is 2^32 + 1 and would wrap to 1, a valid flag value, if
    // it were cut to 32 bits; the overflow code shows that it is not.
    const Case cases[] = {
        { "level", QStringLiteral(" 2.5 "), 2.5 },
        { "level", 4, 4.0 },
        { "level", true, 1.0 },
        { "label", 5, QStringLiteral("5") },
        { "armed", QStringLiteral("TRUE"), true },
        { "armed", 0, false },
        { "armed", 2.0, true },
        { "options", QStringLiteral("2"), 2 },
        { "options", 1.2, 1 },
        { "level", QStringLiteral("high"), {} },
        { "level", QVariant(), {} },
        { "armed", QStringLiteral("maybe"), {} },
        { "label", QPoint(1, 2), {} },
        { "options", std::nan(""), {} },
        // A number past the range is told from one that is no number, and
        // never wraps into the range.
        { "options", 1e12, {}, DISP_E_OVERFLOW },
        { "options", -std::numeric_limits<double>::infinity(), {}, DISP_E_OVERFLOW },
        { "options", QStringLiteral("4294967297"), {}, DISP_E_OVERFLOW },
        { "options", QVariant::fromValue(std::numeric_limits<qulonglong>::max()), {}, DISP_E_OVERFLOW },
        { "cursor", 999, {}, DISP_E_OVERFLOW },
    };
    for (const Case& c : cases) {
        const QString name = QString::fromLatin1(c.property);
        const HRESULT hr = put(name, c.given);
        // Placed before the checks, so that a failure names the property and the value that caused
        // it.
        SCOPED_TRACE(name.toStdString() + " <- " + c.given.toString().toStdString());
        if (!c.read.isValid()) {
            EXPECT_EQ(hr, c.refused);
            continue;
        }
        ASSERT_EQ(hr, S_OK);
        QVariant value;
        ASSERT_EQ(get(name, &value), S_OK);
        // QVariant equality looks at the type too, so 4 put into level has to come back as the
        // double 4.0.
        EXPECT_EQ(value, c.read);
    }
}

TEST_F(ServerObjectTest, MethodsCallTheFormTheArgumentsSelect)
{
    // lastCall tells which overload ran. The plain name is the double form and the _1 suffix picks
    // the int form, because a host cannot choose between overloads by argument type.
    ASSERT_EQ(call("setLevel", { 2.5 }), S_OK);
    EXPECT_EQ(control->lastCall, QStringLiteral("double"));
    EXPECT_EQ(control->level(), 2.5);
    ASSERT_EQ(call("setLevel_1", { 7 }), S_OK);
    EXPECT_EQ(control->lastCall, QStringLiteral("int"));
    EXPECT_EQ(control->level(), 7.0);

    // One argument calls the cloned form, which leaves the default.
    control->lastFast = true;
    ASSERT_EQ(call("step", { 4 }), S_OK);
    EXPECT_EQ(control->lastSteps, 4);
    // lastFast was true before the call, so false here shows that the default was applied and not
    // that the field was left untouched.
    EXPECT_FALSE(control->lastFast);
    ASSERT_EQ(call("step", { 5, true }), S_OK);
    EXPECT_EQ(control->lastSteps, 5);
    EXPECT_TRUE(control->lastFast);

    QVariant result;
    // The text "3" converts to the int the parameter wants, and 2 + 3 comes back as an int.
    ASSERT_EQ(call("sum", { 2, QStringLiteral("3") }, &result), S_OK);
    EXPECT_EQ(result, QVariant(5));

    // By-reference parameters come back in the arguments.
    QVariantList bounds { 0.0, QVariant() };
    // Invoke is called directly, since call() would fill in a copy. The second slot goes in empty,
    // so a host need not prepare a value of the right type for an output.
    ASSERT_EQ(dispatch->Invoke(id("bounds"), DISPATCH_METHOD, bounds, nullptr), S_OK);
    EXPECT_EQ(bounds, QVariantList({ -7.0, 7.0 }));

    // Base slots work on the widget.
    ASSERT_EQ(call("setWindowTitle", { QStringLiteral("Review") }), S_OK);
    EXPECT_EQ(control->windowTitle(), QStringLiteral("Review"));
    ASSERT_EQ(call("close", {}, &result), S_OK);
    EXPECT_EQ(result, QVariant(true));
}

TEST_F(ServerObjectTest, BadCallsAnswerWithTheirResultCode)
{
    // Members are given by number, which reaches Invoke with ids that a name lookup would never
    // return.
    struct Case {
        const char* what;
        DISPID member;
        WORD flags;
        QVariantList args;
        HRESULT expected;
    };
    // 58 is step, with one required and one optional parameter; 59 needs exactly two; 37 is the
    // label property and 39 a read-only one. The argument count, the argument types and the kind
    // of access each have a code of their own.
    const Case cases[] = {
        { "unknown identifier", 9999, DISPATCH_METHOD, {}, DISP_E_MEMBERNOTFOUND },
        { "unknown identifier as a get", 36, DISPATCH_PROPERTYGET, {}, DISP_E_MEMBERNOTFOUND },
        { "too few arguments", 59, DISPATCH_METHOD, { 1 }, DISP_E_BADPARAMCOUNT },
        { "too many arguments", 59, DISPATCH_METHOD, { 1, 2, 3 }, DISP_E_BADPARAMCOUNT },
        { "optional left out, required too", 58, DISPATCH_METHOD, {}, DISP_E_BADPARAMCOUNT },
        { "text for an int", 59, DISPATCH_METHOD, { QStringLiteral("abc"), 1 }, DISP_E_TYPEMISMATCH },
        { "nothing for an int", 59, DISPATCH_METHOD, { QVariant(), 1 }, DISP_E_TYPEMISMATCH },
        { "int out of range", 59, DISPATCH_METHOD, { 1e12, 1 }, DISP_E_OVERFLOW },
        { "point for an int", 58, DISPATCH_METHOD, { QPoint(1, 1) }, DISP_E_TYPEMISMATCH },
        { "put on a method", 59, DISPATCH_PROPERTYPUT, { 1 }, DISP_E_MEMBERNOTFOUND },
        { "get with arguments", 37, DISPATCH_PROPERTYGET, { 1 }, DISP_E_BADPARAMCOUNT },
        { "put without a value", 37, DISPATCH_PROPERTYPUT, {}, DISP_E_BADPARAMCOUNT },
        { "put with two values", 37, DISPATCH_PROPERTYPUT, { 1, 2 }, DISP_E_BADPARAMCOUNT },
        { "no flags", 37, 0, {}, DISP_E_MEMBERNOTFOUND },
        { "put on read-only", 39, DISPATCH_PROPERTYPUT, { 1 }, DISP_E_MEMBERNOTFOUND },
    };
    for (const Case& c : cases) {
        // Invoke takes the list by non-const reference, so it gets a copy and the table stays as
        // it is.
        QVariantList args = c.args;
        // A value left from an earlier call must not survive a failure, or a host that ignores the
        // code would take it for an answer.
        QVariant result = QStringLiteral("stale");
        EXPECT_EQ(dispatch->Invoke(c.member, c.flags, args, &result), c.expected) << c.what;
        EXPECT_FALSE(result.isValid()) << c.what;
    }
    EXPECT_EQ(control->count(), 3);
}

TEST_F(ServerObjectTest, AdvisedSinksHearEventsUntilUnadvised)
{
    IEventSource* source = eventSource();
    RecordingSink first, second;
    DWORD firstCookie = 0, secondCookie = 0;
    ASSERT_EQ(source->Advise(&first, &firstCookie), S_OK);
    ASSERT_EQ(source->Advise(&second, &secondCookie), S_OK);
    EXPECT_NE(firstCookie, secondCookie);

    // The three events come by three routes: a call through Invoke, a method called on the control
    // from C++, and a signal of the base widget class.
    ASSERT_EQ(call("ping"), S_OK);
    control->announce(7);
    emit control->customContextMenuRequested(QPoint(4, 5));
    // Raising only queues. Even events raised outside any Invoke wait for the event loop.
    EXPECT_TRUE(first.received.isEmpty());
    QCoreApplication::processEvents();
    const QList<std::pair<DISPID, QVariantList>> expected = {
        { 5, {} },
        { 4, { QStringLiteral("new"), 7 } },
        { 3, { QPoint(4, 5) } },
    };
    // One turn of the loop delivers the whole queue, in the order of raising, to each sink.
    EXPECT_EQ(first.received, expected);
    EXPECT_EQ(second.received, expected);

    ASSERT_EQ(source->Unadvise(firstCookie), S_OK);
    // Unadvise gives the sink's reference back at once and does not wait for the object to go.
    EXPECT_EQ(first.references, 0u);
    control->ping();
    QCoreApplication::processEvents();
    // The ping after the Unadvise reaches only the second sink: the first stays at 3 and the
    // second goes to 4.
    EXPECT_EQ(first.received.size(), 3);
    EXPECT_EQ(second.received.size(), 4);
    // A cookie is spent by its first Unadvise and is not taken for another connection afterwards.
    EXPECT_EQ(source->Unadvise(firstCookie), CONNECT_E_NOCONNECTION);

    PlainUnknown plain;
    DWORD cookie = 0;
    // The three refusals are told apart: a sink without the events interface, no sink, and no
    // place for the cookie.
    EXPECT_EQ(source->Advise(&plain, &cookie), CONNECT_E_CANNOTCONNECT);
    EXPECT_EQ(source->Advise(nullptr, &cookie), E_POINTER);
    EXPECT_EQ(source->Advise(&first, nullptr), E_POINTER);

    // A sink still advised when the object goes is released with it.
    source->Release();
    dispatch->Release();
    dispatch = nullptr;
    EXPECT_EQ(second.references, 0u);
}

TEST_F(ServerObjectTest, ASinkMayUnadviseAnotherDuringAnEvent)
{
    IEventSource* source = eventSource();
    RecordingSink first, second;
    DWORD firstCookie = 0, secondCookie = 0;
    source->Advise(&first, &firstCookie);
    source->Advise(&second, &secondCookie);
    // Runs while one event is being handed round. Sinks are called in the order they were advised,
    // so the second has not heard the event yet when it is removed.
    first.onEvent = [&](DISPID) { source->Unadvise(secondCookie); };

    control->ping();
    QCoreApplication::processEvents();
    EXPECT_EQ(first.received.size(), 1);
    // Being advised when the event was raised is not enough: a removed sink is skipped even for
    // the delivery under way, since its owner may already have destroyed it.
    EXPECT_TRUE(second.received.isEmpty());
    EXPECT_EQ(second.references, 0u);
    source->Unadvise(firstCookie);
    source->Release();
}

// Guards against handlers run inside the emission: they met the object in
// the middle of a change, and a handler that raised its own event again
// recursed through the object until the stack ran out.
TEST_F(ServerObjectTest, SinksHearEventsAfterTheCallInOrderWithAFlatStack)
{
    IEventSource* source = eventSource();
    RecordingSink sink;
    DWORD cookie = 0;
    source->Advise(&sink, &cookie);
    constexpr int rounds = 100;
    // depth counts handlers now on the stack and deepest the most there ever were. inCall is true
    // only while Invoke runs, so a handler that sees it set was called from inside a call.
    int depth = 0, deepest = 0;
    bool inCall = false, heardInsideACall = false;
    auto callPing = [&] {
        inCall = true;
        EXPECT_EQ(call("ping"), S_OK);
        inCall = false;
    };
    sink.onEvent = [&](DISPID event) {
        heardInsideACall = heardInsideACall || inCall;
        deepest = std::max(deepest, ++depth);
        // Only the ping event raises another one; the single changed event passes through without
        // adding to the chain.
        if (event == 5 && sink.received.size() < rounds)
            callPing();
        --depth;
    };

    callPing();
    control->announce(1);
    EXPECT_TRUE(sink.received.isEmpty());
    // The first turn hears the ping and the changed event, and each later turn the one ping raised
    // in the turn before. 2 + 98 makes 100 events in 99 turns, just above the lower bound checked
    // at the end.
    int turns = 0;
    // The upper limit turns a lost event into a failed assertion instead of an endless loop.
    while (sink.received.size() < rounds && turns < 10 * rounds) {
        QCoreApplication::processEvents();
        ++turns;
    }
    ASSERT_EQ(sink.received.size(), rounds);
    EXPECT_EQ(deepest, 1);
    EXPECT_FALSE(heardInsideACall);
    EXPECT_EQ(sink.received[0].first, 5);
    // Raised by announce(1) before the loop first turned, so it must come ahead of every ping that
    // a handler raises.
    EXPECT_EQ(sink.received[1], (std::pair<DISPID, QVariantList> { 4, { QStringLiteral("new"), 1 } }));
    // What a handler raises waits for the next turn of the event loop, so
    // such a loop never keeps the event loop from its other work.
    EXPECT_GE(turns, rounds - 2);
    source->Unadvise(cookie);
    source->Release();
}

// Guards against a nested event loop inside a call (a dialog, a wait)
// running the host's handlers before the call has finished its change.
TEST_F(ServerObjectTest, ANestedEventLoopInsideACallHoldsTheEventsUntilItReturns)
{
    IEventSource* source = eventSource();
    RecordingSink sink;
    DWORD cookie = 0;
    source->Advise(&sink, &cookie);
    // Called within ping, so the loop turns while the Invoke is still on the stack. It turns twice
    // to catch events that are put off by just one turn.
    control->afterPing = [] {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    };
    ASSERT_EQ(call("ping"), S_OK);
    EXPECT_TRUE(sink.received.isEmpty());
    // A single turn after the return is enough: the held event is only delayed, not dropped.
    QCoreApplication::processEvents();
    EXPECT_EQ(sink.received.size(), 1);
    source->Unadvise(cookie);
    source->Release();
}

// Guards against a sink that runs an event loop of its own (a dialog)
// letting later events overtake the one it is hearing: the other sink
// heard them out of order.
TEST_F(ServerObjectTest, ANestedEventLoopInsideASinkKeepsEverySinksOrder)
{
    IEventSource* source = eventSource();
    RecordingSink first, second;
    DWORD firstCookie = 0, secondCookie = 0;
    source->Advise(&first, &firstCookie);
    source->Advise(&second, &secondCookie);
    bool once = true;
    first.onEvent = [&](DISPID) {
        // exchange returns the old value, so the body runs for the first event only. Without this
        // each announce(2) would raise the next one.
        if (!std::exchange(once, false))
            return;
        // Raised while the changed event with 1 is still waiting. The nested turns below must not
        // hand either of them to a sink before the second sink has heard the ping.
        control->announce(2);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    };
    control->ping();
    control->announce(1);
    // Delivery may take more than one turn here, so the loop waits for the third event but gives
    // up after 10 turns.
    for (int turn = 0; turn < 10 && second.received.size() < 3; ++turn)
        QCoreApplication::processEvents();
    const QList<std::pair<DISPID, QVariantList>> expected = {
        { 5, {} },
        { 4, { QStringLiteral("new"), 1 } },
        { 4, { QStringLiteral("new"), 2 } },
    };
    EXPECT_EQ(first.received, expected);
    EXPECT_EQ(second.received, expected);
    source->Unadvise(firstCookie);
    source->Unadvise(secondCookie);
    source->Release();
}

// Guards against a queued delivery reaching an object, or a sink, that the
// host has already let go of.
TEST_F(ServerObjectTest, EventsStillQueuedAtTheLastReleaseAreDropped)
{
    IEventSource* source = eventSource();
    RecordingSink sink;
    DWORD cookie = 0;
    source->Advise(&sink, &cookie);
    // Leaves dispatch as the only reference; otherwise its release below would not be the last
    // one.
    source->Release();
    control->ping();
    dispatch->Release();
    dispatch = nullptr;
    // The event was queued for an object that no longer exists. This turn is where a delivery that
    // outlived the object would run.
    QCoreApplication::processEvents();
    EXPECT_TRUE(sink.received.isEmpty());
    EXPECT_EQ(sink.references, 0u);
}

TEST_F(ServerObjectTest, TheLastReleaseInsideAnEventWaitsForTheDeliveryToEnd)
{
    IEventSource* source = eventSource();
    RecordingSink sink;
    DWORD cookie = 0;
    source->Advise(&sink, &cookie);
    source->Release();
    // Drops the last reference from inside the object's own delivery. Deleting the object right
    // there would free it beneath the code that is calling this handler.
    sink.onEvent = [this](DISPID) {
        dispatch->Release();
        dispatch = nullptr;
    };

    control->ping();
    control->announce(1);
    // Sends only what is already posted, which makes the state between the end of the delivery and
    // the deletion visible. The processEvents call below then lets the object go.
    QCoreApplication::sendPostedEvents();
    // Released while the queue was delivered: the rest of it is dropped,
    // and the object goes once the delivery is over.
    EXPECT_EQ(sink.received.size(), 1);
    EXPECT_FALSE(control.isNull());
    EXPECT_EQ(ax::ModuleLock::objectCount(), 1);
    QCoreApplication::processEvents();
    EXPECT_TRUE(control.isNull());
    EXPECT_EQ(sink.references, 0u);
}

TEST_F(ServerObjectTest, AControlDeletedElsewhereSaysSoAndCallsFail)
{
    IEventSource* source = eventSource();
    RecordingSink sink;
    DWORD cookie = 0;
    source->Advise(&sink, &cookie);

    // Deletes the control behind the server object's back, as a parent widget would. The object
    // must notice this and not delete the control again.
    delete control.data();
    QCoreApplication::processEvents();
    ASSERT_EQ(sink.received.size(), 1);
    // Event 2 is the one the type information names destroyed_1; it carries no arguments, so no
    // pointer to the dead control reaches the host.
    EXPECT_EQ(sink.received.first().first, 2);
    EXPECT_TRUE(sink.received.first().second.isEmpty());

    QVariant value;
    // The host still holds valid interfaces, so the object stays and answers with a code instead
    // of reaching for the control.
    EXPECT_EQ(get("label", &value), E_UNEXPECTED);
    EXPECT_EQ(call("ping"), E_UNEXPECTED);
    // The aggregate belongs to the server object and not to the control, so it lives until the two
    // releases below.
    EXPECT_EQ(TestControl::aggregatesAlive, 1);
    source->Release();
    dispatch->Release();
    dispatch = nullptr;
    EXPECT_EQ(sink.references, 0u);
}

TEST_F(ServerObjectTest, ClassInfoCopiesTheTypeInformationOut)
{
    IProvideClassInfo* info = nullptr;
    ASSERT_EQ(dispatch->QueryInterface(IID_IProvideClassInfo, reinterpret_cast<void**>(&info)), S_OK);
    QString className;
    QList<MemberDescription> members;
    ASSERT_EQ(info->GetClassInfo(&className, &members), S_OK);
    EXPECT_EQ(info->GetClassInfo(nullptr, &members), E_POINTER);
    // Released before the results are read: the name and the list must be copies that do not
    // depend on the interface.
    info->Release();
    EXPECT_EQ(className, QStringLiteral("TestControl"));

    const ax::CoClass& c = *testFactory().typeLibrary().coClass(u"TestControl");
    // One description for each property, method and event of the class, with none left out or
    // listed twice.
    ASSERT_EQ(members.size(), c.properties.size() + c.methods.size() + c.events.size());
    // Looks up by kind and id together. A miss gives a default description, so the name checks
    // that follow fail instead of reading out of bounds.
    auto find = [&members](MemberDescription::Kind kind, DISPID id) {
        for (const MemberDescription& m : members) {
            if (m.kind == kind && m.id == id)
                return m;
        }
        return MemberDescription {};
    };
    // The names keep the library's letter case, which a script's names
    // must match.
    const MemberDescription options = find(MemberDescription::Property, 40);
    EXPECT_EQ(options.name, QStringLiteral("Options"));
    EXPECT_EQ(options.type, QStringLiteral("Options"));
    EXPECT_FALSE(options.readOnly);
    EXPECT_TRUE(find(MemberDescription::Property, 39).readOnly);

    const MemberDescription step = find(MemberDescription::Method, 58);
    EXPECT_EQ(step.name, QStringLiteral("step"));
    EXPECT_EQ(step.parameters, QStringList({ "p_steps", "p_fast" }));
    // Two parameters of which one is required, which matches the calls to step with one and with
    // two arguments.
    EXPECT_EQ(step.requiredParameters, 1);
    // For a method the type is that of its return value.
    EXPECT_EQ(find(MemberDescription::Method, 59).type, QStringLiteral("int"));

    const MemberDescription changed = find(MemberDescription::Event, 4);
    EXPECT_EQ(changed.name, QStringLiteral("changed"));
    EXPECT_EQ(changed.parameters, QStringList({ "p_label", "p_value" }));
    EXPECT_EQ(find(MemberDescription::Event, 2).name, QStringLiteral("destroyed_1"));
}

TEST_F(ServerObjectTest, TheWidgetGoesWithTheLastReleaseEvenWhenAHostReparentedIt)
{
    IProvideWidget* provider = nullptr;
    ASSERT_EQ(dispatch->QueryInterface(IID_IProvideWidget, reinterpret_cast<void**>(&provider)), S_OK);
    QWidget* widget = nullptr;
    ASSERT_EQ(provider->GetWidget(&widget), S_OK);
    EXPECT_EQ(widget, control.data());
    provider->Release();

    QWidget window;
    // The window is now the widget's parent and would delete it as well. The last release has to
    // delete it first and take it out of the window's children, so that it is deleted once.
    widget->setParent(&window);
    dispatch->Release();
    dispatch = nullptr;
    EXPECT_TRUE(control.isNull());
    EXPECT_TRUE(window.children().isEmpty());
}

TEST_F(ServerObjectTest, AWidgetDeletedWithTheHostsWindowIsReportedGone)
{
    IProvideWidget* provider = nullptr;
    ASSERT_EQ(dispatch->QueryInterface(IID_IProvideWidget, reinterpret_cast<void**>(&provider)), S_OK);
    {
        // The inner scope destroys the window, and Qt deletes a parent's children with it, the
        // control included.
        QWidget window;
        control->setParent(&window);
    }
    // Starts as something other than null, so that the null below proves that the failed call
    // cleared it.
    QWidget* widget = reinterpret_cast<QWidget*>(1);
    EXPECT_EQ(provider->GetWidget(&widget), E_UNEXPECTED);
    EXPECT_EQ(widget, nullptr);
    provider->Release();
}
