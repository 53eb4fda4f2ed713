/*
 * Answers the in-process interface by forwarding each call to the player behind the aggregate's
 * object. Every method looks the player up afresh through player() and returns E_UNEXPECTED when
 * there is none, so a host may still hold the interface after the widget has gone. Methods with a
 * required output check its pointer first, and leave the output untouched when they fail. Identity
 * and reference counting stay with ObjectSafetyImpl.
 */
#include "control/SonatrixInProcessImpl.h"

#include "player/Player.h"
#include "plot/RecordingView.h"
#include "recording/Transcript.h"

#include <cmath>
#include <vector>

HRESULT SonatrixInProcessImpl::queryInterface(const Guid& iid, void** iface)
{
    if (!iface)
        return E_POINTER;
    // Only this interface is answered here; the safety interface and unknown identifiers are left
    // to the base.
    if (iid != IID_ISonatrixInProcess)
        return ObjectSafetyImpl::queryInterface(iid, iface);
    *iface = static_cast<ISonatrixInProcess*>(this);
    // The caller receives a counted reference and must Release it.
    AddRef();
    return S_OK;
}

// This and the two methods below give both bases one implementation of IUnknown, so a call through
// either interface reaches the same object and count.
HRESULT SonatrixInProcessImpl::QueryInterface(const Guid& iid, void** object)
{
    return ObjectSafetyImpl::QueryInterface(iid, object);
}

ULONG SonatrixInProcessImpl::AddRef()
{
    return ObjectSafetyImpl::AddRef();
}

ULONG SonatrixInProcessImpl::Release()
{
    return ObjectSafetyImpl::Release();
}

Player* SonatrixInProcessImpl::player() const
{
    return qobject_cast<Player*>(object());
}

HRESULT SonatrixInProcessImpl::SeekMilliseconds(int ms)
{
    Player* p = player();
    if (!p)
        return E_UNEXPECTED;
    p->seekMilliseconds(ms);
    return S_OK;
}

HRESULT SonatrixInProcessImpl::SeekBy(int deltaMs)
{
    Player* p = player();
    if (!p)
        return E_UNEXPECTED;
    p->seekBy(deltaMs);
    return S_OK;
}

HRESULT SonatrixInProcessImpl::SetRepeatMode(int mode)
{
    Player* p = player();
    if (!p)
        return E_UNEXPECTED;
    // Checked here so that an unknown mode is reported to the host and the player's mode stays as
    // it is.
    if (mode != SONATRIX_REPEAT_LIST && mode != SONATRIX_STOP_AT_END && mode != SONATRIX_REPEAT_ONE)
        return E_INVALIDARG;
    p->setRepeatMode(mode);
    return S_OK;
}

HRESULT SonatrixInProcessImpl::GetRepeatMode(int* mode)
{
    if (!mode)
        return E_POINTER;
    Player* p = player();
    if (!p)
        return E_UNEXPECTED;
    *mode = p->repeatMode();
    return S_OK;
}

HRESULT SonatrixInProcessImpl::FitWholeCall()
{
    Player* p = player();
    if (!p)
        return E_UNEXPECTED;
    p->fitWholeCall();
    return S_OK;
}

HRESULT SonatrixInProcessImpl::GetFailureOf(const QString& url, QString* failure)
{
    if (!failure)
        return E_POINTER;
    Player* p = player();
    if (!p)
        return E_UNEXPECTED;
    *failure = p->failureOf(url);
    return S_OK;
}

HRESULT SonatrixInProcessImpl::GetStatusEvents(QVariantList* events)
{
    if (!events)
        return E_POINTER;
    Player* p = player();
    if (!p)
        return E_UNEXPECTED;
    *events = p->statusEvents();
    return S_OK;
}

HRESULT SonatrixInProcessImpl::SetSkipFailedItems(bool skip)
{
    Player* p = player();
    if (!p)
        return E_UNEXPECTED;
    p->setSkipFailedItems(skip);
    return S_OK;
}

HRESULT SonatrixInProcessImpl::SetSpansLane(bool on)
{
    Player* p = player();
    if (!p)
        return E_UNEXPECTED;
    p->setSpansLane(on);
    return S_OK;
}

HRESULT SonatrixInProcessImpl::GetLegCount(int* legs)
{
    if (!legs)
        return E_POINTER;
    Player* p = player();
    if (!p)
        return E_UNEXPECTED;
    *legs = p->recording() ? p->recording()->legCount() : 0;
    return S_OK;
}

HRESULT SonatrixInProcessImpl::UndoNotes()
{
    Player* p = player();
    if (!p)
        return E_UNEXPECTED;
    // S_FALSE is a success code: a host testing only for failure won't notice that nothing was
    // undone, and must compare the value.
    return p->undoNotes() ? S_OK : S_FALSE;
}

HRESULT SonatrixInProcessImpl::SetNotesJson(const QString& json, QString* error)
{
    Player* p = player();
    if (!p)
        return E_UNEXPECTED;
    // The reason is collected locally because the host may pass a null error; error is written
    // only when the notes are refused.
    QString why;
    if (p->setNotesJson(json, &why))
        return S_OK;
    if (error)
        *error = why;
    return E_INVALIDARG;
}

HRESULT SonatrixInProcessImpl::SetHitMarks(const QVariantList& hits, int current)
{
    Player* p = player();
    if (!p)
        return E_UNEXPECTED;
    // Marks are gathered completely before any is shown, so one bad entry refuses the whole list
    // and leaves the view unchanged. An empty list is passed on as no marks.
    std::vector<HitMarkPlot::Mark> marks;
    marks.reserve(size_t(hits.size()));
    for (const QVariant& hit : hits) {
        const QVariantList fields = hit.toList();
        bool legOk = false;
        bool fromOk = false;
        bool toOk = false;
        HitMarkPlot::Mark mark;
        // An entry of any other length leaves the three flags false and is refused below.
        if (fields.size() == 3) {
            mark.leg = fields.at(0).toInt(&legOk);
            mark.from = fields.at(1).toDouble(&fromOk);
            mark.to = fields.at(2).toDouble(&toOk);
        }
        // Finiteness needs its own test because comparisons with NaN are false and would let it
        // through. { 0, 2.5, 2.5 } is accepted, { 0, 2.5, 2.0 } is not.
        if (!legOk || !fromOk || !toOk || mark.leg < -1 || mark.leg > 1 || !std::isfinite(mark.from)
            || !std::isfinite(mark.to) || mark.to < mark.from)
            return E_INVALIDARG;
        marks.push_back(mark);
    }
    RecordingView::showHitMarks(*p, std::move(marks), current);
    return S_OK;
}

HRESULT SonatrixInProcessImpl::GetWords(QVariantList* legs)
{
    if (!legs)
        return E_POINTER;
    Player* p = player();
    if (!p)
        return E_UNEXPECTED;
    // Emptied first, so a list the host reuses doesn't keep the legs of an earlier call.
    legs->clear();
    for (const Transcript::Leg& leg : p->words().legs()) {
        QVariantList words;
        words.reserve(qsizetype(leg.words.size()));
        for (const Transcript::Word& w : leg.words)
            words.append(QVariant(QVariantList { w.text, w.start, w.end }));
        // Each leg becomes { leg, { { text, start, end }, ... } }. The explicit QVariant keeps
        // that nesting: appending a bare QVariantList would add its elements one by one.
        legs->append(QVariant(QVariantList { leg.leg, words }));
    }
    return S_OK;
}
