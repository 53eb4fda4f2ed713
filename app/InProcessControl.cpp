/*
 * Forwards each call to m_control by method name through Qt's meta-object system; the bool tells
 * whether Qt could invoke it, not what the method achieved.
 */
#include "app/InProcessControl.h"

#include <QMetaObject>

bool InProcessControl::seekMilliseconds(int ms)
{
    return m_control && QMetaObject::invokeMethod(m_control, "seekMilliseconds", Q_ARG(int, ms));
}

bool InProcessControl::seekBy(int deltaMs)
{
    return m_control && QMetaObject::invokeMethod(m_control, "seekBy", Q_ARG(int, deltaMs));
}

bool InProcessControl::setRepeatMode(RepeatMode mode)
{
    // Qt matches argument types by name, so the enum travels as int.
    return m_control && QMetaObject::invokeMethod(m_control, "setRepeatMode", Q_ARG(int, int(mode)));
}

bool InProcessControl::fitWholeCall()
{
    return m_control && QMetaObject::invokeMethod(m_control, "fitWholeCall");
}

QString InProcessControl::failureOf(const QString& url) const
{
    // Stays empty without a control or when the invocation fails.
    QString text;
    if (m_control)
        QMetaObject::invokeMethod(m_control, "failureOf", Q_RETURN_ARG(QString, text), Q_ARG(QString, url));
    return text;
}
