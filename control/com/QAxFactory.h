#pragma once

#include "control/com/Com.h"
#include "control/com/TypeLibrary.h"

#include <QObject>
#include <QStringList>

#include <memory>

// Tells the library's server which classes it serves: their names ("keys"),
// identifiers, meta-objects and how to create one. The factory must outlive
// every object created through it (it is a static of the library).
class QAxFactory {
public:
    QAxFactory(const Guid& typeLibraryId, const Guid& appId);
    virtual ~QAxFactory();

    QAxFactory(const QAxFactory&) = delete;
    QAxFactory& operator=(const QAxFactory&) = delete;

    virtual QStringList featureList() const = 0;
    // A new object without parent, owned by the caller; null for a key that
    // is not served.
    virtual QObject* createObject(const QString& key) = 0;
    virtual const QMetaObject* metaObject(const QString& key) const = 0;
    // The null identifier for a key that is not served.
    virtual Guid classID(const QString& key) const = 0;
    virtual Guid interfaceID(const QString& key) const = 0;
    virtual Guid eventsID(const QString& key) const = 0;

    Guid typeLibID() const { return m_typeLibraryId; }
    Guid appID() const { return m_appId; }

    // "<key>.<key>" unless overridden.
    virtual QString progID(const QString& key) const;
    // Named after the first key: "<key>Lib", version 1.0, locale 0x409,
    // "<key> 1.00 Type Library".
    virtual ax::LibraryAttributes libraryAttributes() const;
    // "I<key>", "I<key>Events", "<key> Class", "<key> Interface",
    // "<key> Events Interface"; creatable, a control, aggregatable.
    virtual ax::ClassAttributes classAttributes(const QString& key) const;

    // Generated on first use, then kept.
    const ax::TypeLibrary& typeLibrary() const;

private:
    Guid m_typeLibraryId;
    Guid m_appId;
    mutable std::unique_ptr<ax::TypeLibrary> m_typeLibrary;
};

// The factory of a library with one class T, created with `new T()`.
template <class T>
class QAxDefaultFactory : public QAxFactory {
public:
    QAxDefaultFactory(const QString& className, const Guid& classId, const Guid& interfaceId, const Guid& eventsId,
                      const Guid& typeLibraryId, const Guid& appId)
        : QAxFactory(typeLibraryId, appId)
        , m_className(className)
        , m_classId(classId)
        , m_interfaceId(interfaceId)
        , m_eventsId(eventsId)
    {
    }

    QStringList featureList() const override { return { m_className }; }
    QObject* createObject(const QString& key) override { return key == m_className ? new T() : nullptr; }
    const QMetaObject* metaObject(const QString& key) const override
    {
        return key == m_className ? &T::staticMetaObject : nullptr;
    }
    Guid classID(const QString& key) const override { return key == m_className ? m_classId : Guid {}; }
    Guid interfaceID(const QString& key) const override { return key == m_className ? m_interfaceId : Guid {}; }
    Guid eventsID(const QString& key) const override { return key == m_className ? m_eventsId : Guid {}; }

private:
    QString m_className;
    Guid m_classId;
    Guid m_interfaceId;
    Guid m_eventsId;
};
