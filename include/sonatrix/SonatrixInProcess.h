#pragma once

#include "sonatrix/Com.h"
#include "sonatrix/SonatrixConstants.h"

#include <QString>
#include <QVariantList>

// The control's calls for a host that shares its process and its Qt (the
// desktop window): finer than the dispatch interface, whose seeks stay in
// whole seconds and which has no repeat mode. Asked for with
// QueryInterface(IID_ISonatrixInProcess) on the control; a reference to it
// keeps the control alive like any other.
//
// Every call answers E_UNEXPECTED once the control's widget is gone.
// Threads: the control's, as for every interface of it.
inline constexpr Guid IID_ISonatrixInProcess { 0x740B90A1, 0x63B9, 0x4C42, { 0x86, 0xB7, 0x93, 0xC6, 0x54, 0xBB, 0x8E, 0xD5 } };

class ISonatrixInProcess : public IUnknown {
public:
    // Seeks to the millisecond, in any state: while nothing plays the seek
    // waits for playback as seek() does.
    virtual HRESULT SeekMilliseconds(int ms) = 0;
    // Seeks `deltaMs` from where playback is, or is headed for after a seek
    // not yet reported.
    virtual HRESULT SeekBy(int deltaMs) = 0;
    // One of SonatrixRepeatMode; E_INVALIDARG for any other value.
    virtual HRESULT SetRepeatMode(int mode) = 0;
    virtual HRESULT GetRepeatMode(int* mode) = 0;
    // Shows the whole recording decoded so far.
    virtual HRESULT FitWholeCall() = 0;
    // Why the listed item with this URL cannot be played ("HTTP 404 Not
    // Found", "not an Ogg recording"); empty while it can, may yet, or is
    // not listed.
    virtual HRESULT GetFailureOf(const QString& url, QString* failure) = 0;
    // The current recording's status events read so far, each as the list
    // [seconds (double), text (QString)].
    virtual HRESULT GetStatusEvents(QVariantList* events) = 0;
    // Whether the queue passes over items that failed (each keeps its
    // reason), also at the end of an item and after a failure met by a
    // move; off by default, as hosts of the dispatch interface have it.
    virtual HRESULT SetSkipFailedItems(bool skip) = 0;
    // Whether the call's measured spans (each leg's talk, the silences,
    // the overtalk) show as a lane above the waveform; off by default.
    virtual HRESULT SetSpansLane(bool on) = 0;
    // The voice legs of the current recording found so far: 0 without one,
    // 1 for a mono call, 2.
    virtual HRESULT GetLegCount(int* legs) = 0;
    // Takes back the last change of the current recording's notes (S_FALSE
    // when there is none to take back); the change's events follow.
    virtual HRESULT UndoNotes() = 0;
    // Replaces the current recording's notes with those of a JSON text, as
    // the `notes` property does but with no status event: a refusal is
    // E_INVALIDARG with its reason in *error, the notes left as they were.
    virtual HRESULT SetNotesJson(const QString& json, QString* error) = 0;
    // Marks the hits of a search on the waveform all at once, each hit as
    // the list [leg (int: 0, 1, or -1 for every leg), from, to (seconds)],
    // `current` the index of the hit gone to (-1 for none), which stands
    // out; an empty list clears them. The marks go when the item changes.
    // E_INVALIDARG for a hit that does not read, the marks left as they
    // were.
    virtual HRESULT SetHitMarks(const QVariantList& hits, int current) = 0;
    // The current recording's words as the `transcript` property has them,
    // less the alternatives and the confidences, and with no JSON to write
    // and read (an hour's words took a tenth of a second that way): each
    // leg as the list [leg (int), words], each word as [text (QString),
    // start, end (seconds)]; an empty list without words.
    virtual HRESULT GetWords(QVariantList* legs) = 0;

protected:
    ~ISonatrixInProcess() = default;
};
