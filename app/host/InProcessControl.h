#pragma once

#include "recording/EventData.h"
#include "sonatrix/SonatrixConstants.h"

#include <QList>
#include <QString>

class ControlHost;
class Transcript;
class ISonatrixInProcess;

// The control's calls that only a host sharing its process can make, over
// its in-process interface (sonatrix/SonatrixInProcess.h). The interface is
// asked for on each call and released at once, so that nothing here keeps
// the control alive; against a control without it, or without a control,
// each call does nothing and says so.
//
// Holds the ControlHost, which must outlive it. GUI thread only.
class InProcessControl {
public:
    enum RepeatMode {
        RepeatList = SONATRIX_REPEAT_LIST,
        StopAtEnd = SONATRIX_STOP_AT_END,
        RepeatOne = SONATRIX_REPEAT_ONE,
    };

    explicit InProcessControl(const ControlHost& host)
        : m_host(host)
    {
    }

    bool seekMilliseconds(int ms);
    bool seekBy(int deltaMs);
    bool setRepeatMode(RepeatMode mode);
    bool fitWholeCall();
    bool setSkipFailedItems(bool skip);
    // The current recording's voice legs; -1 against a control without the call.
    int legCount() const;
    bool setSpansLane(bool on);
    // Why the item cannot play; empty when it can or is not listed.
    QString failureOf(const QString& url) const;
    // The current recording's status events read so far; false against a
    // control without the call.
    bool statusEvents(QList<EventData>* events) const;
    // The current recording's notes: the last change taken back (false
    // when there was none), or all of them replaced by a JSON text (false
    // with the reason in *error when refused, the notes unchanged).
    bool undoNotes();
    bool setNotesJson(const QString& json, QString* error);
    // The hits of a search marked on the waveform, `current` the index of
    // the one gone to (-1 for none); none clears the marks.
    struct HitMark {
        int leg = -1; // 0, 1, or -1 for every leg
        double from = 0;
        double to = 0;
    };
    bool setHitMarks(const QList<HitMark>& hits, int current);
    // The current recording's words (no alternatives, no confidences),
    // without going through JSON; false against a control without the call.
    bool words(Transcript* transcript) const;

private:
    // The call's result when the control has the interface, else false.
    template <class Call>
    bool with(Call call) const;

    const ControlHost& m_host;
};
