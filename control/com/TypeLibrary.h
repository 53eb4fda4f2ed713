#pragma once

#include "control/com/Com.h"

#include <QHash>
#include <QList>
#include <QMetaType>
#include <QString>

#include <utility>

class QAxFactory;
struct QMetaObject;

namespace ax {

// Coclass flags, with the values type libraries give them.
inline constexpr DWORD TYPEFLAG_FCANCREATE = 0x2;
inline constexpr DWORD TYPEFLAG_FCONTROL = 0x20;
inline constexpr DWORD TYPEFLAG_FAGGREGATABLE = 0x400;

// Names and strings of a generated library (the factory supplies them).
struct LibraryAttributes {
    QString name;
    QString helpString;
    int majorVersion = 1;
    int minorVersion = 0;
    DWORD lcid = 0x409;
};

// Names and strings of one class of the library.
struct ClassAttributes {
    QString interfaceName;
    QString eventsName;
    QString helpString;
    QString interfaceHelpString;
    QString eventsHelpString;
    DWORD flags = TYPEFLAG_FCANCREATE | TYPEFLAG_FCONTROL | TYPEFLAG_FAGGREGATABLE;
};

struct Parameter {
    QString name;
    // The type as the library writes it; "VARIANT" for an optional one.
    QString type;
    // What an argument converts to before the call; for a by-reference
    // parameter, the type pointed to.
    QMetaType metaType;
    bool byReference = false;
    bool optional = false;
};

struct Property {
    DISPID id = DISPID_UNKNOWN;
    QString name;
    QString type;
    bool readOnly = false;
    int index = -1; // in the class's meta-object
};

// A method of the dispatch interface or an event of the events interface.
struct Method {
    DISPID id = DISPID_UNKNOWN;
    QString name;
    QString returnType = QStringLiteral("void");
    QMetaType returnMetaType; // invalid for void
    QList<Parameter> parameters;
    // The meta-object method to call for each accepted argument count: a
    // slot with default arguments comes with cloned forms that take fewer.
    QList<std::pair<int, int>> forms; // (argument count, method index)

    int minArguments() const;
    int methodIndex(int argumentCount) const; // -1 when no form takes that many
    int parameterIndex(QStringView name) const; // any case; -1 when unknown
};

struct Enumeration {
    QString name;
    QList<std::pair<QString, int>> values;
};

struct Record {
    QString name;
    QList<std::pair<QString, QString>> fields; // (type, name)
};

struct CoClass {
    QString name;
    Guid classId;
    QString helpString;
    DWORD flags = 0;
    QString interfaceName;
    Guid interfaceId;
    QString interfaceHelpString;
    QString eventsName;
    Guid eventsId;
    QString eventsHelpString;
    const QMetaObject* metaObject = nullptr;

    QList<Property> properties;
    QList<Method> methods;
    QList<Method> events;

    const Property* property(DISPID id) const;
    const Method* method(DISPID id) const;
    const Method* event(DISPID id) const;
    // A property or method by name, in any letter case.
    DISPID memberId(QStringView name) const;
    // DISPID_UNKNOWN when unknown.
    DISPID eventId(QStringView name) const;

    // Fills the lookup tables; called once the members are final.
    void index();

private:
    QHash<DISPID, qsizetype> m_properties;
    QHash<DISPID, qsizetype> m_methods;
    QHash<DISPID, qsizetype> m_events;
    QHash<QString, DISPID> m_memberNames; // lower case
    QHash<QString, DISPID> m_eventNames;  // lower case
};

// The type information of a factory's classes, generated from their
// meta-objects. For a widget class the dispatch interface starts with the
// base widget's properties (DISPIDs 1 to 36) and slots as a fixed
// compatibility table; the class chain's own scriptable properties follow
// from DISPID 37, then the base slots and the class chain's public slots,
// numbered on from the last property. Events start with the base object's
// two (DISPIDs 2 and 3); the class chain's signals follow from 4. Members
// whose types have no counterpart on the host side are left out.
//
// A plain value; built once per factory and then only read.
struct TypeLibrary {
    QString name;
    Guid libraryId;
    QString helpString;
    int majorVersion = 1;
    int minorVersion = 0;
    DWORD lcid = 0;
    QList<Enumeration> enumerations;
    QList<Record> records;
    QList<CoClass> classes;

    static TypeLibrary build(const QAxFactory& factory);

    const CoClass* coClass(QStringView className) const;
    // The library as interface definition text.
    QString toIdl() const;
};

} // namespace ax
