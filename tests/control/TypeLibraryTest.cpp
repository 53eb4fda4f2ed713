/*
 * Checks the type library that the factory derives from the test widget's meta-object, first as a
 * data model and then as IDL text. The tests read the library through testFactory(), and most go
 * on to the class entry through testClass(). Properties, methods and events are compared as
 * complete ordered lists, so adding, removing or reordering a member of TestControl shifts
 * identifiers and must be matched here. The last two tests build on the model: one searches the
 * generated IDL for each member, the other compares a written file with that text.
 */
#include "control/com/ServerModule.h"
#include "control/com/TypeLibrary.h"
#include "tests/control/TestControl.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const ax::CoClass& testClass()
{
    const ax::CoClass* c = testFactory().typeLibrary().coClass(u"TestControl");
    EXPECT_NE(c, nullptr);
    return *c;
}

// Joins identifier and name, as in "37 label", so a single list comparison pins numbering,
// spelling and order together.
QStringList names(const QList<ax::Property>& properties)
{
    QStringList result;
    for (const auto& p : properties)
        result.append(QStringLiteral("%1 %2").arg(p.id).arg(p.name));
    return result;
}

QStringList names(const QList<ax::Method>& methods)
{
    QStringList result;
    for (const auto& m : methods)
        result.append(QStringLiteral("%1 %2").arg(m.id).arg(m.name));
    return result;
}

} // namespace

TEST(TypeLibrary, LibraryAndClassCarryTheFactorysIdentity)
{
    const ax::TypeLibrary& library = testFactory().typeLibrary();
    EXPECT_EQ(library.name, QStringLiteral("TestControlLib"));
    EXPECT_EQ(library.helpString, QStringLiteral("TestControl 1.00 Type Library"));
    EXPECT_EQ(library.libraryId, testLibraryId);
    EXPECT_EQ(library.majorVersion, 1);
    EXPECT_EQ(library.minorVersion, 0);
    EXPECT_EQ(library.lcid, 0x409u);

    const ax::CoClass& c = testClass();
    EXPECT_EQ(c.classId, testClassId);
    EXPECT_EQ(c.interfaceName, QStringLiteral("ITestControl"));
    EXPECT_EQ(c.interfaceId, testInterfaceId);
    EXPECT_EQ(c.eventsName, QStringLiteral("ITestControlEvents"));
    EXPECT_EQ(c.eventsId, testEventsId);
    EXPECT_EQ(c.helpString, QStringLiteral("TestControl Class"));
    EXPECT_EQ(c.interfaceHelpString, QStringLiteral("TestControl Interface"));
    EXPECT_EQ(c.eventsHelpString, QStringLiteral("TestControl Events Interface"));
    // Compared for equality, so an additional flag fails just as a missing one does.
    EXPECT_EQ(c.flags, ax::TYPEFLAG_FCANCREATE | ax::TYPEFLAG_FCONTROL | ax::TYPEFLAG_FAGGREGATABLE);

    QStringList records;
    for (const auto& r : library.records)
        records.append(r.name);
    EXPECT_EQ(records, QStringList({ "QRect", "QSize", "QPoint" }));
}

TEST(TypeLibrary, PropertiesAreTheBaseTableThenTheClassFrom37)
{
    const ax::CoClass& c = testClass();
    // The gaps belong to the expectation: 2, 9, 14, 19, 25, 33 and 36 name no property, which is
    // why the class starts at 37 although the last base entry is 35. The widget declares its
    // property as "options"; entry 40 takes the capital from the enumeration Options.
    const QStringList expected = {
        "1 modal", "3 enabled", "4 normalGeometry", "5 x", "6 y", "7 width", "8 height", "10 minimumWidth",
        "11 minimumHeight", "12 maximumWidth", "13 maximumHeight", "15 font", "16 cursor", "17 mouseTracking",
        // The name table keeps the spelling of the enumeration met first.
        "18 FocusPolicy", "20 updatesEnabled", "21 maximized", "22 fullScreen", "23 acceptDrops", "24 windowTitle",
        "26 windowIconText", "27 windowModified", "28 toolTip", "29 statusTip", "30 whatsThis", "31 accessibleName",
        "32 accessibleDescription", "34 autoFillBackground", "35 styleSheet",
        "37 label", "38 level", "39 count", "40 Options", "41 armed",
    };
    EXPECT_EQ(names(c.properties), expected);

    QStringList readOnly;
    for (const auto& p : c.properties) {
        if (p.readOnly)
            readOnly.append(p.name);
    }
    // Of the widget's own properties only count lacks a WRITE function; the others come from the
    // base table.
    EXPECT_EQ(readOnly, QStringList({ "modal", "normalGeometry", "x", "y", "width", "height", "maximized", "fullScreen", "count" }));

    // Looked up by identifier, not by position in the list: 16 is cursor, 4 is normalGeometry and
    // 37 is label.
    EXPECT_EQ(c.property(16)->type, QStringLiteral("MousePointer"));
    EXPECT_EQ(c.property(18)->type, QStringLiteral("FocusPolicy"));
    EXPECT_EQ(c.property(4)->type, QStringLiteral("QRect"));
    EXPECT_EQ(c.property(37)->type, QStringLiteral("BSTR"));
    EXPECT_EQ(c.property(38)->type, QStringLiteral("double"));
    EXPECT_EQ(c.property(39)->type, QStringLiteral("int"));
    EXPECT_EQ(c.property(40)->type, QStringLiteral("Options"));
    EXPECT_EQ(c.property(41)->type, QStringLiteral("BOOL"));
}

// Methods continue the numbering of the properties: the last property is 41, so the first method
// is 42. Overloads share a name in C++ but not here: setLevel(double), declared first, keeps the
// plain name as 55, and setLevel(int) becomes setLevel_1 as 56. A new property in the widget
// therefore moves every method identifier in this test.
TEST(TypeLibrary, MethodsFollowThePropertiesBaseSlotsFirst)
{
    const ax::CoClass& c = testClass();
    // adopt(QObject*) has no host type and the protected slot is not
    // exposed: neither takes an identifier.
    const QStringList expected = {
        "42 setEnabled", "43 setDisabled", "44 setWindowModified", "45 setWindowTitle", "46 setStyleSheet",
        "47 setFocus", "48 setVisible", "49 show", "50 hide", "51 close", "52 raise", "53 lower",
        "54 setLabel", "55 setLevel", "56 setLevel_1", "57 setOptions", "58 step", "59 sum", "60 bounds",
        "61 ping", "62 announce",
    };
    EXPECT_EQ(names(c.methods), expected);

    EXPECT_EQ(c.method(51)->returnType, QStringLiteral("BOOL"));
    EXPECT_EQ(c.method(55)->parameters.first().type, QStringLiteral("double"));
    EXPECT_EQ(c.method(56)->parameters.first().type, QStringLiteral("int"));
    // Parameter names gain the prefix "p_": setLabel(QString l) yields p_l.
    EXPECT_EQ(c.method(54)->parameters.first().name, QStringLiteral("p_l"));

    // Qt's meta-object lists a slot with a default argument twice, as step(int,bool) and
    // step(int). The library folds both into the single identifier 58, whose second parameter
    // turns optional and is typed VARIANT instead of BOOL, leaving one required argument.
    const ax::Method* step = c.method(58);
    ASSERT_EQ(step->parameters.size(), 2);
    EXPECT_EQ(step->parameters[0].name, QStringLiteral("p_steps"));
    EXPECT_FALSE(step->parameters[0].optional);
    EXPECT_EQ(step->parameters[1].name, QStringLiteral("p_fast"));
    EXPECT_TRUE(step->parameters[1].optional);
    EXPECT_EQ(step->parameters[1].type, QStringLiteral("VARIANT"));
    EXPECT_EQ(step->minArguments(), 1);

    // A pointer parameter keeps its star in the type and is marked as passed by reference; the IDL
    // shows the same parameter as [in, out].
    const ax::Method* bounds = c.method(60);
    EXPECT_TRUE(bounds->parameters[0].byReference);
    EXPECT_EQ(bounds->parameters[0].type, QStringLiteral("double*"));

    // Base slots without parameter names number theirs.
    EXPECT_EQ(c.method(42)->parameters.first().name, QStringLiteral("p0"));
}

TEST(TypeLibrary, EventsAreTheBaseObjectsThenTheClassSignals)
{
    const ax::CoClass& c = testClass();
    // Events have a numbering of their own, so 4 is changed here and normalGeometry among the
    // properties. Qt lists destroyed twice because of its default argument; only the form without
    // parameters appears, with the suffix _1 and identifier 2, and no event carries 1.
    EXPECT_EQ(names(c.events), QStringList({ "2 destroyed_1", "3 customContextMenuRequested", "4 changed", "5 pinged" }));
    EXPECT_TRUE(c.event(2)->parameters.isEmpty());
    EXPECT_EQ(c.event(3)->parameters.first().type, QStringLiteral("QPoint"));
    EXPECT_EQ(c.event(3)->parameters.first().name, QStringLiteral("p_pos"));
    ASSERT_EQ(c.event(4)->parameters.size(), 2);
    EXPECT_EQ(c.event(4)->parameters[0].name, QStringLiteral("p_label"));
    EXPECT_EQ(c.event(4)->parameters[1].type, QStringLiteral("int"));
}

TEST(TypeLibrary, FlagPropertiesListTheirEnumeration)
{
    const ax::TypeLibrary& library = testFactory().typeLibrary();
    // The entry bears the name of the flags type, Options, not that of the underlying enumeration
    // Option.
    const auto options = std::find_if(library.enumerations.cbegin(), library.enumerations.cend(),
                                      [](const ax::Enumeration& e) { return e.name == QLatin1String("Options"); });
    // Must stop the test here, as the end iterator may not be dereferenced below.
    ASSERT_NE(options, library.enumerations.cend());
    const QList<std::pair<QString, int>> expected = { { "OptionNone", 0 }, { "OptionLoud", 1 }, { "OptionFast", 2 }, { "OptionBoth", 3 } };
    EXPECT_EQ(options->values, expected);

    QStringList enumerations;
    for (const auto& e : library.enumerations)
        enumerations.append(e.name);
    // The cursor and FocusPolicy properties use these names as their types, so the library has to
    // list them too.
    EXPECT_TRUE(enumerations.contains("MousePointer"));
    EXPECT_TRUE(enumerations.contains("FocusPolicy"));
}

TEST(TypeLibrary, IdlNamesEveryMemberWithItsIdentifier)
{
    const ax::TypeLibrary& library = testFactory().typeLibrary();
    const ax::CoClass& c = testClass();
    const QString idl = library.toIdl();

    // With the multiline option ^ and $ match at every line break, so a pattern ending in $ has to
    // cover a whole line. The pattern is printed on failure, since the line reported is always the
    // one in this lambda.
    auto expectLine = [&idl](const QString& pattern) {
        EXPECT_TRUE(QRegularExpression(pattern, QRegularExpression::MultilineOption).match(idl).hasMatch()) << pattern.toStdString();
    };
    for (const auto& p : c.properties) {
        // For count this becomes "[id(39), readonly] int count;" behind two tabs. The type is
        // escaped so that its characters are matched literally.
        expectLine(QStringLiteral("^\\t\\t\\[id\\(%1\\)%2\\] %3 %4;$")
                       .arg(p.id)
                       .arg(p.readOnly ? ", readonly" : "", QRegularExpression::escape(p.type), p.name));
    }
    // Only identifier and name are checked for each method; complete signatures are spelled out
    // for step, bounds and close below.
    for (const auto& m : c.methods)
        expectLine(QStringLiteral("^\\t\\t\\[id\\(%1\\)\\] \\w+ %2\\(").arg(m.id).arg(m.name));
    for (const auto& e : c.events)
        expectLine(QStringLiteral("^\\t\\t\\[id\\(%1\\)\\] void %2\\(").arg(e.id).arg(e.name));

    expectLine(QStringLiteral("^library TestControlLib$"));
    expectLine(QStringLiteral("^import \"oaidl\\.idl\";$"));
    expectLine(QStringLiteral("^import \"ocidl\\.idl\";$"));
    expectLine(QStringLiteral("^\\tuuid\\(7DC00DD1-4939-4C48-8912-29B4010EE18D\\),$"));
    expectLine(QStringLiteral("^\\tversion\\(1\\.0\\),$"));
    expectLine(QStringLiteral("^\\tlcid\\(0x409\\),$"));
    // No comma before the end of the line: this must be the last library attribute. The patterns
    // for aggregatable and OptionBoth pin the end of their lists in the same way.
    expectLine(QStringLiteral("^\\thelpstring\\(\"TestControl 1\\.00 Type Library\"\\)$"));
    expectLine(QStringLiteral("^\\t\\t\\[id\\(58\\)\\] void step\\(\\[in\\] int p_steps, \\[in, optional\\] VARIANT p_fast\\);$"));
    expectLine(QStringLiteral("^\\t\\t\\[id\\(60\\)\\] void bounds\\(\\[in, out\\] double\\* p_low, \\[in, out\\] double\\* p_high\\);$"));
    expectLine(QStringLiteral("^\\t\\t\\[id\\(51\\)\\] BOOL close\\(\\);$"));
    expectLine(QStringLiteral("^\\tdispinterface ITestControl$"));
    expectLine(QStringLiteral("^\\tdispinterface ITestControlEvents$"));
    expectLine(QStringLiteral("^\\tcoclass TestControl$"));
    expectLine(QStringLiteral("^\\t\\tcontrol,$"));
    expectLine(QStringLiteral("^\\t\\taggregatable$"));
    expectLine(QStringLiteral("^\\t\\t\\[default, source\\] dispinterface ITestControlEvents;$"));
    expectLine(QStringLiteral("^\\ttypedef enum Options \\{$"));
    expectLine(QStringLiteral("^\\t\\tOptionBoth = 3$"));
    expectLine(QStringLiteral("^\\ttypedef struct QRect \\{$"));
    // Searches the whole text, so neither slot's name may turn up anywhere in it.
    EXPECT_FALSE(idl.contains(QLatin1String("secret")));
    EXPECT_FALSE(idl.contains(QLatin1String("adopt")));
}

TEST(TypeLibrary, DumpIdlWritesTheFileOrFails)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("control.idl"));
    // The file can only be compared if it was written, hence the assertion. The directory and its
    // contents are removed when dir goes out of scope.
    ASSERT_EQ(ax::ServerModule::dumpIdl(testFactory(), path), S_OK);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()), testFactory().typeLibrary().toIdl());

    // The subdirectory "missing" does not exist; the call has to report failure rather than create
    // it.
    EXPECT_EQ(ax::ServerModule::dumpIdl(testFactory(), dir.filePath(QStringLiteral("missing/control.idl"))), E_FAIL);
}
