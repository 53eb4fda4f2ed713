/*
 * Translates between Qt types and the plain values and nested variant lists of the in-process
 * interface. Most methods hand with() a lambda; it fetches the interface, runs the lambda and
 * reduces the result code to a bool. undoNotes() does these steps itself because it has to tell
 * S_FALSE from S_OK. Lists from the control are unpacked by position, and statusEvents() and
 * words() change the caller's object only after the call has succeeded.
 */
#include "app/host/InProcessControl.h"

#include "app/host/ControlHost.h"
#include "recording/Transcript.h"
#include "sonatrix/SonatrixInProcess.h"

// Runs call on a reference held just for its duration. Any success code gives true, S_FALSE
// included, so a method that must tell the two apart cannot go through here.
template <class Call>
bool InProcessControl::with(Call call) const
{
    ISonatrixInProcess* control = nullptr;
    if (FAILED(m_host.queryInterface(IID_ISonatrixInProcess, reinterpret_cast<void**>(&control))) || !control)
        return false;
    const HRESULT hr = call(control);
    control->Release();
    return SUCCEEDED(hr);
}

bool InProcessControl::seekMilliseconds(int ms)
{
    return with([ms](ISonatrixInProcess* c) { return c->SeekMilliseconds(ms); });
}

bool InProcessControl::seekBy(int deltaMs)
{
    return with([deltaMs](ISonatrixInProcess* c) { return c->SeekBy(deltaMs); });
}

bool InProcessControl::setRepeatMode(RepeatMode mode)
{
    // The enumerators are defined by the SONATRIX_ constants, so the cast already gives the value
    // the interface expects.
    return with([mode](ISonatrixInProcess* c) { return c->SetRepeatMode(int(mode)); });
}

int InProcessControl::legCount() const
{
    int legs = -1;
    if (!with([&legs](ISonatrixInProcess* c) { return c->GetLegCount(&legs); }))
        return -1;
    return legs;
}

bool InProcessControl::setSkipFailedItems(bool skip)
{
    return with([skip](ISonatrixInProcess* c) { return c->SetSkipFailedItems(skip); });
}

bool InProcessControl::setSpansLane(bool on)
{
    return with([on](ISonatrixInProcess* c) { return c->SetSpansLane(on); });
}

bool InProcessControl::fitWholeCall()
{
    return with([](ISonatrixInProcess* c) { return c->FitWholeCall(); });
}

QString InProcessControl::failureOf(const QString& url) const
{
    QString text;
    // A failed call also gives an empty text, so an empty answer alone does not prove that the
    // item can play.
    if (!with([&](ISonatrixInProcess* c) { return c->GetFailureOf(url, &text); }))
        return QString();
    return text;
}

bool InProcessControl::statusEvents(QList<EventData>* events) const
{
    QVariantList list;
    if (!with([&](ISonatrixInProcess* c) { return c->GetStatusEvents(&list); }))
        return false;
    events->clear();
    for (const QVariant& v : list) {
        // Each entry is a number and a text. value() yields an invalid variant for a missing
        // field, which reads as 0 or an empty string, so a short entry cannot index past its end.
        const QVariantList pair = v.toList();
        events->append(EventData {pair.value(0).toDouble(), pair.value(1).toString()});
    }
    return true;
}

bool InProcessControl::undoNotes()
{
    ISonatrixInProcess* control = nullptr;
    if (FAILED(m_host.queryInterface(IID_ISonatrixInProcess, reinterpret_cast<void**>(&control))) || !control)
        return false;
    // S_FALSE: nothing to take back.
    const HRESULT hr = control->UndoNotes();
    control->Release();
    return hr == S_OK;
}

bool InProcessControl::setNotesJson(const QString& json, QString* error)
{
    // This reason stands when the interface cannot be had; otherwise the control can replace it
    // with its own.
    QString why = QStringLiteral("the control cannot take notes");
    if (with([&](ISonatrixInProcess* c) { return c->SetNotesJson(json, &why); }))
        return true;
    if (error)
        *error = why;
    return false;
}

bool InProcessControl::setHitMarks(const QList<HitMark>& hits, int current)
{
    QVariantList list;
    list.reserve(hits.size());
    for (const HitMark& h : hits)
        list.append(QVariant(QVariantList { h.leg, h.from, h.to }));
    // Also called with an empty list, which is how the marks are cleared. The QVariant wrapper
    // above keeps each hit nested: a bare list would be spliced in as three separate elements.
    return with([&](ISonatrixInProcess* c) { return c->SetHitMarks(list, current); });
}

bool InProcessControl::words(Transcript* transcript) const
{
    QVariantList legs;
    if (!with([&](ISonatrixInProcess* c) { return c->GetWords(&legs); }))
        return false;
    *transcript = Transcript();
    for (const QVariant& l : std::as_const(legs)) {
        // A leg is its number and a list of words, each a text and two numbers, as in [0,
        // [["hello", 1.2, 1.6]]].
        const QVariantList leg = l.toList();
        const QVariantList words = leg.value(1).toList();
        std::vector<Transcript::Word> read;
        read.reserve(size_t(words.size()));
        for (const QVariant& w : words) {
            const QVariantList fields = w.toList();
            read.push_back({ fields.value(0).toString(), fields.value(1).toDouble(), fields.value(2).toDouble(), {} });
        }
        transcript->setWords(leg.value(0).toInt(), std::move(read));
    }
    return true;
}
