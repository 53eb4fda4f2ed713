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
    return m_control && QMetaObject::invokeMethod(m_control, "setRepeatMode", Q_ARG(int, int(mode)));
}

bool InProcessControl::fitWholeCall()
{
    return m_control && QMetaObject::invokeMethod(m_control, "fitWholeCall");
}

QString InProcessControl::failure() const
{
    QString text;
    if (m_control)
        QMetaObject::invokeMethod(m_control, "failure", Q_RETURN_ARG(QString, text));
    return text;
}
