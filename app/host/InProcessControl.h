#pragma once

#include "recording/EventData.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

// The player's calls that only a host sharing its process can make: they
// are not on the control's dispatch interface (whose seeks stay in whole
// seconds). Reached by name through the control widget's meta-object, never
// through its class; against a control without them each call does nothing
// and says so.
//
// Holds the widget weakly; the control owns it. GUI thread only.
class InProcessControl {
public:
    // The player's repeat modes, as it numbers them.
    enum RepeatMode { RepeatList = 0, StopAtEnd = 1, RepeatOne = 2 };

    explicit InProcessControl(QWidget* control)
        : m_control(control)
    {
    }

    bool seekMilliseconds(int ms);
    bool seekBy(int deltaMs);
    bool setRepeatMode(RepeatMode mode);
    bool fitWholeCall();
    // Why the item cannot play; empty when it can or is not listed.
    QString failureOf(const QString& url) const;
    // The current recording's status events read so far; false against a
    // control without the call.
    bool statusEvents(QList<EventData>* events) const;

private:
    QPointer<QWidget> m_control;
};
