#pragma once

#include "control/com/Com.h"

#include <QObject>
#include <QPointer>

class QMetaMethod;
class QMetaProperty;
class QVariant;
class QWidget;

namespace ax {
class ServerObject;
}

// An extension that a control's object takes in beside the interfaces it
// answers itself: the object asks it for every interface it does not know.
// The object owns it and deletes it before the Qt object. Its interfaces'
// QueryInterface, AddRef and Release belong to the object, reached through
// controllingUnknown(). Used on the object's thread.
class QAxAggregated {
public:
    // S_OK with a new reference in *iface, or E_NOINTERFACE with null.
    virtual HRESULT queryInterface(const Guid& iid, void** iface) = 0;
    virtual ~QAxAggregated();

protected:
    IUnknown* controllingUnknown() const { return m_outer; }
    // Null once the Qt object is gone.
    QObject* object() const { return m_object.data(); }
    QWidget* widget() const;

private:
    friend class ax::ServerObject;
    IUnknown* m_outer = nullptr;
    QPointer<QObject> m_object;
};

// The second base of a control class. Its object asks it once, when it
// wraps the control for a host, for an aggregate to take in.
class QAxBindable {
public:
    QAxBindable();
    virtual ~QAxBindable();

    // A new aggregate owned by the caller, or null for none.
    virtual QAxAggregated* createAggregate();

    // Asked before a host's call of `method` runs, with the arguments
    // already converted to the parameters' types: a failure is the host's
    // answer and the method is not called. For limits that a parameter's
    // type cannot state. S_OK by default.
    virtual HRESULT checkArguments(const QMetaMethod& method, const QVariant* arguments, qsizetype count) const;
    // The same before a host's call of `method` runs (after checkArguments
    // accepted it) and before a host's write of `property`, with the
    // value already converted: may bound the values in place (keeping
    // their types), where a host
    // may ask for more than the control should spend. A failure is the
    // host's answer and nothing is called or written. S_OK by default.
    virtual HRESULT boundArguments(const QMetaMethod& method, QVariant* arguments, qsizetype count) const;
    virtual HRESULT boundProperty(const QMetaProperty& property, QVariant* value) const;
};

// A control class lists Q_INTERFACES(QAxBindable): its meta-object cast then
// recognises the name "QAxBindable" and qobject_cast finds the bindable part.
Q_DECLARE_INTERFACE(QAxBindable, "QAxBindable")
