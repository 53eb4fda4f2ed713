/*
 * Gives a control class's hooks defaults that change nothing: no aggregate, and calls and property
 * writes accepted as they are. widget() is null when the Qt object is gone or is no widget.
 */
#include "control/com/QAxBindable.h"

#include <QWidget>

QAxAggregated::~QAxAggregated() = default;

QWidget* QAxAggregated::widget() const
{
    return qobject_cast<QWidget*>(m_object.data());
}

QAxBindable::QAxBindable() = default;

QAxBindable::~QAxBindable() = default;

QAxAggregated* QAxBindable::createAggregate()
{
    return nullptr;
}

HRESULT QAxBindable::checkArguments(const QMetaMethod&, const QVariant*, qsizetype) const
{
    return S_OK;
}

HRESULT QAxBindable::boundArguments(const QMetaMethod&, QVariant*, qsizetype) const
{
    return S_OK;
}

HRESULT QAxBindable::boundProperty(const QMetaProperty&, QVariant*) const
{
    return S_OK;
}
