#include "control/com/TypeLibrary.h"

#include "control/com/QAxFactory.h"

#include <QMetaEnum>
#include <QMetaMethod>
#include <QMetaObject>
#include <QMetaProperty>
#include <QSet>
#include <QWidget>

#include <algorithm>
#include <limits>
#include <optional>

namespace ax {

namespace {

// The base widget's scriptable properties with the identifiers hosts have
// always used for them. Qt's own widget has more and other properties than
// hosts know, so the table, not Qt, decides. The identifiers missing here
// (2, 9, 14, 19, 25, 33 and 36) belonged to properties no host could script
// and stay unused.
struct BaseProperty {
    DISPID id;
    const char* name;
    // True bars writing whatever Qt says; false leaves the decision to the property's own
    // isWritable().
    bool readOnly;
};

constexpr BaseProperty baseProperties[] = {
    { 1, "modal", true },
    { 3, "enabled", false },
    { 4, "normalGeometry", true },
    { 5, "x", true },
    { 6, "y", true },
    { 7, "width", true },
    { 8, "height", true },
    { 10, "minimumWidth", false },
    { 11, "minimumHeight", false },
    { 12, "maximumWidth", false },
    { 13, "maximumHeight", false },
    { 15, "font", false },
    { 16, "cursor", false },
    { 17, "mouseTracking", false },
    { 18, "focusPolicy", false },
    { 20, "updatesEnabled", false },
    { 21, "maximized", true },
    { 22, "fullScreen", true },
    { 23, "acceptDrops", false },
    { 24, "windowTitle", false },
    { 26, "windowIconText", false },
    { 27, "windowModified", false },
    { 28, "toolTip", false },
    { 29, "statusTip", false },
    { 30, "whatsThis", false },
    { 31, "accessibleName", false },
    { 32, "accessibleDescription", false },
    { 34, "autoFillBackground", false },
    { 35, "styleSheet", false },
};
// A fixed start, not a count of the rows above: a class whose base has none of those properties
// still numbers its own from here.
constexpr DISPID firstOwnProperty = 37;

// The base widget's slots, numbered on from the last property.
constexpr const char* baseSlots[] = {
    "setEnabled(bool)", "setDisabled(bool)", "setWindowModified(bool)", "setWindowTitle(QString)",
    "setStyleSheet(QString)", "setFocus()", "setVisible(bool)", "show()", "hide()", "close()", "raise()", "lower()",
};

// The base object's events. DISPID 1 was the destruction notice with the
// object as argument, which no host can take; its argument-less form is the
// second of the name.
struct BaseEvent {
    DISPID id;
    const char* name;
    // Looked up with indexOfSignal(), so it has to be the normalised signature, with QPoint
    // standing for a const QPoint reference.
    const char* signature;
};

constexpr BaseEvent baseEvents[] = {
    { 2, "destroyed_1", "destroyed()" },
    { 3, "customContextMenuRequested", "customContextMenuRequested(QPoint)" },
};
constexpr DISPID firstOwnEvent = 4;

// Narrower than typeText(): a type such as QColor can be passed by value but not through a
// pointer. An unknown type name gives an invalid meta-type, which lands in the default branch too.
bool passesByReference(QMetaType type)
{
    switch (type.id()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::QString:
    case QMetaType::QVariant:
        return true;
    default:
        return false;
    }
}

// The meta-enum of a Q_ENUM or Q_FLAG type, found in its enclosing class.
std::optional<QMetaEnum> enumeratorOf(QMetaType type)
{
    const QMetaObject* scope = type.metaObject();
    if (!scope)
        return std::nullopt;
    QByteArray name = type.name();
    // Seven characters go from the front and one from the back, so QFlags<Ns::Option> becomes
    // Ns::Option and, after the next step, Option. With no colon in the name, lastIndexOf() gives
    // -1 and the whole name is kept.
    if (name.startsWith("QFlags<") && name.endsWith('>'))
        name = name.mid(7, name.size() - 8);
    name = name.mid(name.lastIndexOf(':') + 1);
    for (int i = 0; i < scope->enumeratorCount(); ++i) {
        const QMetaEnum e = scope->enumerator(i);
        // A flags type is declared under the name of the flag set, but its template argument is
        // the underlying enum; enumName() matches that one.
        if (name == e.name() || name == e.enumName())
            return e;
    }
    return std::nullopt;
}

// Names differing only in letter case are one name to the library; the
// spelling met first is kept everywhere.
class NameTable {
public:
    // Rewrites the caller's string in place. If "Left" was entered first, a later "left" comes
    // back as "Left", whatever kind of name either of them is.
    void enter(QString& name)
    {
        const QString key = name.toLower();
        const auto it = m_names.constFind(key);
        if (it == m_names.constEnd())
            m_names.insert(key, name);
        else
            name = *it;
    }

private:
    QHash<QString, QString> m_names;
};

class Builder {
public:
    explicit Builder(TypeLibrary& library)
        : m_library(library)
    {
    }

    CoClass buildClass(const QAxFactory& factory, const QString& key, const QMetaObject* meta);

private:
    std::optional<QString> typeText(QMetaType type);
    std::optional<QString> propertyType(const QMetaProperty& property);
    QString enumeration(const QString& name, const QMetaEnum& e, int highest = std::numeric_limits<int>::max());
    QString mousePointer();
    std::optional<Parameter> parameter(const QMetaMethod& method, int i);
    std::optional<Method> method(const QMetaMethod& method);

    // The properties hosts always knew get their identifiers; the
    // appended ones wait in `appended`, one list per generation.
    void addProperties(CoClass& c, const QMetaObject* meta, const QMetaObject* base,
                       QList<QList<Property>>& appended);
    // Returns the next free identifier; the appended slots go to
    // `appended` as the properties do, still without identifiers.
    DISPID addMethods(CoClass& c, const QMetaObject* meta, const QMetaObject* base, DISPID first,
                      QList<QList<Method>>& appended);
    void addEvents(CoClass& c, const QMetaObject* meta, const QMetaObject* base);

    TypeLibrary& m_library;
};

// A class that grew after hosts knew it names, in the class information
// entries "AppendedProperties" and "AppendedSlots", its first property and
// slot (by signature) added since: those are numbered after every member
// hosts knew, the properties first, so that no earlier identifier moves.
// A class that grew again names the first of the next generation in
// "AppendedProperties2" and "AppendedSlots2" (then 3, 4 ...): each
// generation is numbered after all of the one before, its properties
// first. Returns where each generation starts, the first at index 0; a
// generation that names no member of the class starts nowhere (past every
// index), and the count stops at the first generation not named at all.
QList<int> generationStarts(const QMetaObject* meta, const char* key, bool property)
{
    QList<int> starts;
    for (int g = 1;; ++g) {
        const QByteArray name = g == 1 ? QByteArray(key) : QByteArray(key) + QByteArray::number(g);
        const int info = meta->indexOfClassInfo(name.constData());
        if (info < 0)
            return starts;
        const char* value = meta->classInfo(info).value();
        const int index = property ? meta->indexOfProperty(value) : meta->indexOfSlot(value);
        starts.append(index < 0 ? std::numeric_limits<int>::max() : index);
    }
}

// 0 for a member hosts always knew, else the generation it came with.
qsizetype generationOf(const QList<int>& starts, int index)
{
    qsizetype g = 0;
    for (qsizetype i = 0; i < starts.size(); ++i) {
        if (index >= starts[i])
            g = i + 1;
    }
    return g;
}

// Overloads after the first get "_1", "_2" ...
QString uniqueName(QHash<QString, int>& counts, const QString& name)
{
    const int n = counts[name]++;
    return n == 0 ? name : name + QLatin1Char('_') + QString::number(n);
}

// Returns the name to write as the type and declares the enumeration on first use. Later requests
// for the same name leave the recorded values as they are. Values above highest are dropped; the
// default limit keeps them all.
QString Builder::enumeration(const QString& name, const QMetaEnum& e, int highest)
{
    for (const Enumeration& known : std::as_const(m_library.enumerations)) {
        if (known.name == name)
            return name;
    }
    Enumeration added;
    added.name = name;
    for (int i = 0; i < e.keyCount(); ++i) {
        if (e.value(i) <= highest)
            added.values.append({ QString::fromLatin1(e.key(i)), e.value(i) });
    }
    m_library.enumerations.append(added);
    return name;
}

// A cursor travels as its shape; the shapes that need a pixmap cannot.
QString Builder::mousePointer()
{
    const QString name = enumeration(QStringLiteral("MousePointer"), QMetaEnum::fromType<Qt::CursorShape>(), Qt::LastCursor);
    // The call above has either added the entry or found it, so the search cannot come back empty.
    Enumeration& pointer = *std::find_if(m_library.enumerations.begin(), m_library.enumerations.end(),
                                         [&name](const Enumeration& e) { return e.name == name; });
    // LastCursor is a marker with the same value as the last ordinary shape, so it passes the
    // limit and has to be removed by name. On later calls there is nothing left to remove.
    pointer.values.removeIf([](const auto& value) { return value.first == QLatin1String("LastCursor"); });
    return name;
}

// Returns nullopt for a type the library cannot express, and the callers then drop the whole
// member. Asking has a side effect: an enum or cursor type is declared in the library at once, and
// stays there even if the member is dropped for another of its types.
std::optional<QString> Builder::typeText(QMetaType type)
{
    switch (type.id()) {
    case QMetaType::Bool:
        return QStringLiteral("BOOL");
    case QMetaType::Int:
        return QStringLiteral("int");
    case QMetaType::UInt:
        return QStringLiteral("unsigned int");
    case QMetaType::LongLong:
        return QStringLiteral("hyper");
    case QMetaType::ULongLong:
        return QStringLiteral("unsigned hyper");
    case QMetaType::Double:
        return QStringLiteral("double");
    case QMetaType::QString:
        return QStringLiteral("BSTR");
    case QMetaType::QStringList:
        return QStringLiteral("SAFEARRAY(BSTR)");
    case QMetaType::QByteArray:
        return QStringLiteral("SAFEARRAY(BYTE)");
    case QMetaType::QVariantList:
        return QStringLiteral("SAFEARRAY(VARIANT)");
    case QMetaType::QVariant:
        return QStringLiteral("VARIANT");
    case QMetaType::QColor:
        return QStringLiteral("OLE_COLOR");
    case QMetaType::QFont:
        return QStringLiteral("IFontDisp*");
    case QMetaType::QRect:
        return QStringLiteral("QRect");
    case QMetaType::QSize:
        return QStringLiteral("QSize");
    case QMetaType::QPoint:
        return QStringLiteral("QPoint");
    case QMetaType::QCursor:
        return mousePointer();
    default:
        break;
    }
    // Enum types have no fixed identifier to switch on, so they are recognised by this flag. One
    // that no enclosing meta-object lists counts as inexpressible.
    if (type.flags() & QMetaType::IsEnumeration) {
        if (const auto e = enumeratorOf(type))
            return enumeration(QString::fromLatin1(e->name()), *e);
    }
    return std::nullopt;
}

std::optional<QString> Builder::propertyType(const QMetaProperty& property)
{
    // The property already carries its enumerator, so the search by type name in enumeratorOf() is
    // not needed. Both routes declare through enumeration(), so a property and a slot using the
    // same enum share one declaration.
    if (property.isEnumType())
        return enumeration(QString::fromLatin1(property.enumerator().name()), property.enumerator());
    return typeText(property.metaType());
}

std::optional<Parameter> Builder::parameter(const QMetaMethod& method, int i)
{
    const QByteArray typeName = method.parameterTypeName(i);
    Parameter p;
    p.byReference = typeName.endsWith('*');
    // For a pointer the meta-type is that of the value pointed to: "QString*" is looked up as
    // QString and written as "BSTR*". A pointer to an object fails the next test, and with it the
    // method that takes it.
    p.metaType = p.byReference ? QMetaType::fromName(typeName.chopped(1)) : method.parameterMetaType(i);
    if (p.byReference && !passesByReference(p.metaType))
        return std::nullopt;
    const auto type = typeText(p.metaType);
    if (!type)
        return std::nullopt;
    p.type = p.byReference ? *type + QLatin1Char('*') : *type;
    const QByteArray name = method.parameterNames().value(i);
    // An unnamed parameter is called after its position, p0 for the first. The prefix on the
    // others keeps a parameter "text" apart from a property "Text" when canonicalise() merges
    // spellings.
    p.name = name.isEmpty() ? QStringLiteral("p%1").arg(i) : QStringLiteral("p_") + QString::fromLatin1(name);
    return p;
}

// Translates one meta-method, leaving the identifier to the caller, or returns nullopt if the
// return type or a single parameter cannot be expressed. For void the defaults stay: "void" as
// text and an invalid meta-type.
std::optional<Method> Builder::method(const QMetaMethod& m)
{
    Method result;
    result.name = QString::fromLatin1(m.name());
    if (m.returnMetaType().id() != QMetaType::Void) {
        const auto type = typeText(m.returnMetaType());
        if (!type)
            return std::nullopt;
        result.returnType = *type;
        result.returnMetaType = m.returnMetaType();
    }
    for (int i = 0; i < m.parameterCount(); ++i) {
        auto p = parameter(m, i);
        if (!p)
            return std::nullopt;
        result.parameters.append(*p);
    }
    // The full form comes first; addMethods() appends the shorter ones when it meets the clones.
    result.forms.append({ m.parameterCount(), m.methodIndex() });
    return result;
}

void Builder::addProperties(CoClass& c, const QMetaObject* meta, const QMetaObject* base,
                            QList<QList<Property>>& appended)
{
    QSet<QString> seen;
    for (const BaseProperty& b : baseProperties) {
        seen.insert(QString::fromLatin1(b.name).toLower());
        if (base->indexOfProperty(b.name) < 0)
            continue;
        // The most derived declaration of the name is the one to call.
        const int index = meta->indexOfProperty(b.name);
        const QMetaProperty p = meta->property(index);
        const auto type = propertyType(p);
        if (!type)
            continue;
        c.properties.append({ b.id, QString::fromLatin1(b.name), *type, b.readOnly || !p.isWritable(), index });
    }

    DISPID next = firstOwnProperty;
    const QList<int> starts = generationStarts(meta, "AppendedProperties", true);
    appended.resize(std::max(appended.size(), starts.size()));
    for (int i = base->propertyCount(); i < meta->propertyCount(); ++i) {
        const QMetaProperty p = meta->property(i);
        const QString name = QString::fromLatin1(p.name());
        if (!p.isReadable() || !p.isScriptable() || seen.contains(name.toLower()))
            continue;
        const auto type = propertyType(p);
        if (!type)
            continue;
        seen.insert(name.toLower());
        // An appended one is numbered once the members before it are.
        const qsizetype g = generationOf(starts, i);
        const Property property { g > 0 ? DISPID_UNKNOWN : next++, name, *type, !p.isWritable(),
                                  meta->indexOfProperty(p.name()) };
        (g > 0 ? appended[g - 1] : c.properties).append(property);
    }
}

DISPID Builder::addMethods(CoClass& c, const QMetaObject* meta, const QMetaObject* base, DISPID first,
                           QList<QList<Method>>& appended)
{
    const QList<int> starts = generationStarts(meta, "AppendedSlots", false);
    appended.resize(std::max(appended.size(), starts.size()));
    QHash<QString, int> names;
    DISPID next = first;
    for (const char* signature : baseSlots) {
        const DISPID id = next++;
        const int index = base->indexOfSlot(signature);
        if (index < 0)
            continue;
        auto m = method(meta->method(index));
        if (!m)
            continue;
        m->name = uniqueName(names, m->name);
        m->id = id;
        c.methods.append(*m);
    }

    // A slot with default arguments is followed by its cloned forms, each
    // taking one argument less: they become one method whose trailing
    // parameters are optional.
    int lastIndex = -1;
    QByteArray lastName;
    for (int i = base->methodCount(); i < meta->methodCount(); ++i) {
        const QMetaMethod qm = meta->method(i);
        if (qm.methodType() != QMetaMethod::Slot || qm.access() != QMetaMethod::Public)
            continue;
        const qsizetype g = generationOf(starts, i);
        QList<Method>& into = g > 0 ? appended[g - 1] : c.methods;
        if ((qm.attributes() & QMetaMethod::Cloned) && lastIndex == i - 1 && qm.name() == lastName) {
            Method& full = into.last();
            full.forms.append({ qm.parameterCount(), i });
            for (int p = qm.parameterCount(); p < full.parameters.size(); ++p) {
                full.parameters[p].optional = true;
                full.parameters[p].type = QStringLiteral("VARIANT");
            }
            lastIndex = i;
            continue;
        }
        auto m = method(qm);
        if (!m)
            continue;
        m->name = uniqueName(names, m->name);
        m->id = g > 0 ? DISPID_UNKNOWN : next++;
        into.append(*m);
        lastIndex = i;
        lastName = qm.name();
    }
    return next;
}

void Builder::addEvents(CoClass& c, const QMetaObject* meta, const QMetaObject* base)
{
    QHash<QString, int> names;
    for (const BaseEvent& b : baseEvents) {
        const int index = base->indexOfSignal(b.signature);
        if (index < 0)
            continue;
        auto m = method(meta->method(index));
        if (!m)
            continue;
        // Counts the signal under its Qt name, since the published name may differ. A class's own
        // overload of customContextMenuRequested then becomes customContextMenuRequested_1.
        names[m->name]++;
        m->name = QString::fromLatin1(b.name);
        m->id = b.id;
        c.events.append(*m);
    }

    DISPID next = firstOwnEvent;
    // Starts behind the base's methods, so the base's other signals are not offered. Identifiers 2
    // and 3 stay reserved even if the base lacks the signal.
    for (int i = base->methodCount(); i < meta->methodCount(); ++i) {
        const QMetaMethod qm = meta->method(i);
        // A signal always carries all its arguments; its cloned forms add
        // nothing a host could tell apart.
        if (qm.methodType() != QMetaMethod::Signal || (qm.attributes() & QMetaMethod::Cloned))
            continue;
        auto m = method(qm);
        if (!m)
            continue;
        m->name = uniqueName(names, m->name);
        m->id = next++;
        c.events.append(*m);
    }
}

CoClass Builder::buildClass(const QAxFactory& factory, const QString& key, const QMetaObject* meta)
{
    const ClassAttributes attributes = factory.classAttributes(key);
    CoClass c;
    c.name = key;
    c.classId = factory.classID(key);
    c.helpString = attributes.helpString;
    c.flags = attributes.flags;
    c.interfaceName = attributes.interfaceName;
    c.interfaceId = factory.interfaceID(key);
    c.interfaceHelpString = attributes.interfaceHelpString;
    c.eventsName = attributes.eventsName;
    c.eventsId = factory.eventsID(key);
    c.eventsHelpString = attributes.eventsHelpString;
    c.metaObject = meta;

    const QMetaObject* base = meta->inherits(&QWidget::staticMetaObject) ? &QWidget::staticMetaObject
                                                                           : &QObject::staticMetaObject;
    QList<QList<Property>> appendedProperties;
    addProperties(c, meta, base, appendedProperties);
    DISPID lastProperty = firstOwnProperty - 1;
    for (const Property& p : std::as_const(c.properties))
        lastProperty = std::max(lastProperty, p.id);
    QList<QList<Method>> appendedMethods;
    DISPID next = addMethods(c, meta, base, lastProperty + 1, appendedMethods);
    // Generation by generation, its properties first.
    for (qsizetype g = 0; g < std::max(appendedProperties.size(), appendedMethods.size()); ++g) {
        for (Property p : appendedProperties.value(g)) {
            p.id = next++;
            c.properties.append(p);
        }
        for (Method m : appendedMethods.value(g)) {
            m.id = next++;
            c.methods.append(m);
        }
    }
    addEvents(c, meta, base);
    return c;
}

// Goes through the library in a fixed order, and the first spelling met wins, so moving a loop can
// change the names hosts see. An enumeration value "Left" would turn the record field "left" into
// "Left".
void canonicalise(TypeLibrary& library)
{
    // Enumerations and records are declared first in the library, so their
    // spelling wins over a member's.
    NameTable table;
    table.enter(library.name);
    for (Enumeration& e : library.enumerations) {
        table.enter(e.name);
        for (auto& value : e.values)
            table.enter(value.first);
    }
    for (Record& r : library.records) {
        table.enter(r.name);
        for (auto& field : r.fields)
            table.enter(field.second);
    }
    auto enterMethods = [&table](QList<Method>& methods) {
        for (Method& m : methods) {
            table.enter(m.name);
            for (Parameter& p : m.parameters)
                table.enter(p.name);
        }
    };
    for (CoClass& c : library.classes) {
        table.enter(c.name);
        table.enter(c.interfaceName);
        table.enter(c.eventsName);
        for (Property& p : c.properties)
            table.enter(p.name);
        enterMethods(c.methods);
        enterMethods(c.events);
    }
}

// Added to every library, used or not. The record names have to match the type texts typeText()
// gives for these three types.
QList<Record> standardRecords()
{
    const QString i = QStringLiteral("int");
    return {
        { QStringLiteral("QRect"), { { i, QStringLiteral("left") }, { i, QStringLiteral("top") }, { i, QStringLiteral("right") }, { i, QStringLiteral("bottom") } } },
        { QStringLiteral("QSize"), { { i, QStringLiteral("width") }, { i, QStringLiteral("height") } } },
        { QStringLiteral("QPoint"), { { i, QStringLiteral("x") }, { i, QStringLiteral("y") } } },
    };
}

} // namespace

// With forms for three, two and one arguments the result is one; with a single form it is the full
// parameter count.
int Method::minArguments() const
{
    int least = parameters.size();
    for (const auto& form : forms)
        least = std::min(least, form.first);
    return least;
}

// The count has to match a form exactly. The index returned is one in the class's meta-object,
// where each shorter form of a slot has an entry of its own.
int Method::methodIndex(int argumentCount) const
{
    for (const auto& form : forms) {
        if (form.first == argumentCount)
            return form.second;
    }
    return -1;
}

// Compares with the published names, so the caller has to include the p_ prefix.
int Method::parameterIndex(QStringView name) const
{
    for (qsizetype i = 0; i < parameters.size(); ++i) {
        if (name.compare(parameters[i].name, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

// The pointer leads into the class's own list and holds only while that list is neither changed
// nor destroyed. The same goes for method() and event().
const Property* CoClass::property(DISPID id) const
{
    const auto it = m_properties.constFind(id);
    return it == m_properties.constEnd() ? nullptr : &properties[*it];
}

const Method* CoClass::method(DISPID id) const
{
    const auto it = m_methods.constFind(id);
    return it == m_methods.constEnd() ? nullptr : &methods[*it];
}

const Method* CoClass::event(DISPID id) const
{
    const auto it = m_events.constFind(id);
    return it == m_events.constEnd() ? nullptr : &events[*it];
}

DISPID CoClass::memberId(QStringView name) const
{
    return m_memberNames.value(name.toString().toLower(), DISPID_UNKNOWN);
}

// Events have their own name table, so an event and a method may be spelled alike without one
// hiding the other.
DISPID CoClass::eventId(QStringView name) const
{
    return m_eventNames.value(name.toString().toLower(), DISPID_UNKNOWN);
}

// Stores positions, not pointers, so the tables stay right when the class description is copied
// along with its lists. Clearing first makes a repeated call start afresh.
void CoClass::index()
{
    m_properties.clear();
    m_methods.clear();
    m_events.clear();
    m_memberNames.clear();
    m_eventNames.clear();
    for (qsizetype i = 0; i < properties.size(); ++i) {
        m_properties.insert(properties[i].id, i);
        m_memberNames.insert(properties[i].name.toLower(), properties[i].id);
    }
    for (qsizetype i = 0; i < methods.size(); ++i) {
        m_methods.insert(methods[i].id, i);
        // A property keeps its name against a method spelled alike.
        const QString key = methods[i].name.toLower();
        // With a property "text" and a method "Text" the name leads to the property; the method
        // can still be reached by its identifier.
        if (!m_memberNames.contains(key))
            m_memberNames.insert(key, methods[i].id);
    }
    for (qsizetype i = 0; i < events.size(); ++i) {
        m_events.insert(events[i].id, i);
        m_eventNames.insert(events[i].name.toLower(), events[i].id);
    }
}

TypeLibrary TypeLibrary::build(const QAxFactory& factory)
{
    const LibraryAttributes attributes = factory.libraryAttributes();
    TypeLibrary library;
    library.name = attributes.name;
    library.libraryId = factory.typeLibID();
    library.helpString = attributes.helpString;
    library.majorVersion = attributes.majorVersion;
    library.minorVersion = attributes.minorVersion;
    library.lcid = attributes.lcid;

    Builder builder(library);
    for (const QString& key : factory.featureList()) {
        // A feature the factory lists without a meta-object gets no class in the library.
        if (const QMetaObject* meta = factory.metaObject(key))
            library.classes.append(builder.buildClass(factory, key, meta));
    }
    library.records = standardRecords();
    // Has to wait until all classes and records are in, because a name added afterwards would keep
    // its own spelling.
    canonicalise(library);
    for (CoClass& c : library.classes)
        c.index();
    return library;
}

// Letter case counts here, unlike in memberId(). The pointer returned stays valid only while the
// list of classes is left alone.
const CoClass* TypeLibrary::coClass(QStringView className) const
{
    for (const CoClass& c : classes) {
        if (c.name == className)
            return &c;
    }
    return nullptr;
}

} // namespace ax
