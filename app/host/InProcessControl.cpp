#include "app/host/InProcessControl.h"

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

QString InProcessControl::failureOf(const QString& url) const
{
    QString text;
    if (m_control)
        QMetaObject::invokeMethod(m_control, "failureOf", Q_RETURN_ARG(QString, text), Q_ARG(QString, url));
    return text;
}

bool InProcessControl::statusEvents(QList<EventData>* events) const
{
    QVariantList list;
    if (!m_control || !QMetaObject::invokeMethod(m_control, "statusEvents", Q_RETURN_ARG(QVariantList, list)))
        return false;
    events->clear();
    for (const QVariant& v : list) {
        const QVariantList pair = v.toList();
        events->append(EventData {pair.value(0).toDouble(), pair.value(1).toString()});
    }
    return true;
}
