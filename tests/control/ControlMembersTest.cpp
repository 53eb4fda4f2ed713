// The control's declared table of members against the type information
// generated from its meta-object: a member of the plot widget, the player
// or the control that hosts would see without a row, or a row whose member
// is gone, fails here.

#include "control/ControlMembers.h"
#include "control/SonatrixFactory.h"
#include "control/com/TypeLibrary.h"

#include <QMetaMethod>
#include <QMetaProperty>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

const char* kindName(ControlMember::Kind kind)
{
    switch (kind) {
    case ControlMember::Property: return "property";
    case ControlMember::Method: return "method";
    case ControlMember::Event: return "event";
    }
    return "?";
}

QString row(ControlMember::Kind kind, int id, const QString& name)
{
    return QStringLiteral("%1 %2 %3").arg(QLatin1String(kindName(kind))).arg(id).arg(name);
}

QStringList generated()
{
    const ax::CoClass* c = sonatrixFactory().typeLibrary().coClass(u"sonatrix");
    if (!c)
        return {};
    QStringList out;
    for (const ax::Property& p : c->properties)
        out.append(row(ControlMember::Property, p.id, p.name));
    for (const ax::Method& m : c->methods)
        out.append(row(ControlMember::Method, m.id, m.name));
    for (const ax::Method& e : c->events)
        out.append(row(ControlMember::Event, e.id, e.name));
    return out;
}

QStringList declared()
{
    QStringList out;
    for (const ControlMember& m : controlMembers)
        out.append(row(m.kind, m.id, QLatin1String(m.name)));
    return out;
}

QStringList missingFrom(const QStringList& from, const QStringList& of)
{
    const QSet<QString> have(from.begin(), from.end());
    QStringList out;
    for (const QString& s : of) {
        if (!have.contains(s))
            out.append(s);
    }
    return out;
}

} // namespace

TEST(ControlMembers, TheTableIsTheTypeInformationBothWaysAndInItsOrder)
{
    const QStringList typeInfo = generated();
    const QStringList table = declared();
    ASSERT_FALSE(typeInfo.isEmpty()) << "no class sonatrix in the type library";
    EXPECT_EQ(missingFrom(table, typeInfo), QStringList())
        << "members hosts see that have no row in control/ControlMembers.h (append one)";
    EXPECT_EQ(missingFrom(typeInfo, table), QStringList()) << "rows of control/ControlMembers.h without a member";
    EXPECT_EQ(typeInfo, table) << "the same members in another order";
}

// Identifiers are what hosts call by: unique within the dispatch interface
// (properties and methods share one space) and within the events; a name
// is unique within its interface too, since hosts also bind by name.
TEST(ControlMembers, IdentifiersAndNamesAreUniquePerInterface)
{
    QSet<QString> dispatch, events;
    for (const ControlMember& m : controlMembers) {
        QSet<QString>& in = m.kind == ControlMember::Event ? events : dispatch;
        const QString id = QStringLiteral("#%1").arg(m.id);
        const QString name = QString::fromLatin1(m.name).toLower();
        EXPECT_FALSE(in.contains(id)) << kindName(m.kind) << ' ' << m.id;
        EXPECT_FALSE(in.contains(name)) << m.name;
        in.insert(id);
        in.insert(name);
    }
}

// The generator leaves out members whose types a host has no counterpart
// for; a public slot, signal or property of the plot widget, the player or
// the control that it drops would be missing from the face without a word.
// Each of them is in the table by name (overloads carry "_1" and so on;
// the flags properties are spelled as their enumerations).
TEST(ControlMembers, EveryPublicMemberOfThePlotWidgetOnwardsIsInTheTable)
{
    QSet<QString> names;
    static const QRegularExpression overload(QStringLiteral("_\\d+$"));
    for (const ControlMember& m : controlMembers)
        names.insert(QString::fromLatin1(m.name).remove(overload).toLower());

    const QMetaObject* meta = sonatrixFactory().typeLibrary().coClass(u"sonatrix")->metaObject;
    ASSERT_NE(meta, nullptr);
    const QMetaObject& graph = *meta->superClass()->superClass();
    ASSERT_STREQ(graph.className(), "Graph");
    for (int i = graph.methodOffset(); i < meta->methodCount(); ++i) {
        const QMetaMethod m = meta->method(i);
        // Q_INVOKABLE methods are for hosts in the control's process only.
        if (m.access() != QMetaMethod::Public || m.methodType() == QMetaMethod::Method
            || (m.attributes() & QMetaMethod::Cloned))
            continue;
        EXPECT_TRUE(names.contains(QString::fromLatin1(m.name()).toLower())) << m.methodSignature().constData();
    }
    for (int i = graph.propertyOffset(); i < meta->propertyCount(); ++i) {
        const QMetaProperty p = meta->property(i);
        const QString name = QString::fromLatin1(p.isFlagType() ? p.enumerator().name() : p.name()).toLower();
        EXPECT_TRUE(names.contains(name)) << p.name();
    }
}
