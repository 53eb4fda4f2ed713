#pragma once

#include "control/ObjectSafetyImpl.h"
#include "sonatrix/SonatrixInProcess.h"

class Player;

// The control's aggregate: the safety declaration it inherits, and the
// in-process interface, which calls the player's own public methods (and
// its widget's, for the views RecordingView puts there).
//
// Taken into the control's object, which owns it; its IUnknown belongs to
// that object. Threads: the object's.
class SonatrixInProcessImpl : public ObjectSafetyImpl, public ISonatrixInProcess {
public:
    HRESULT queryInterface(const Guid& iid, void** iface) override;

    HRESULT QueryInterface(const Guid& iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;

    HRESULT SeekMilliseconds(int ms) override;
    HRESULT SeekBy(int deltaMs) override;
    HRESULT SetRepeatMode(int mode) override;
    HRESULT GetRepeatMode(int* mode) override;
    HRESULT FitWholeCall() override;
    HRESULT GetFailureOf(const QString& url, QString* failure) override;
    HRESULT GetStatusEvents(QVariantList* events) override;
    HRESULT SetSkipFailedItems(bool skip) override;
    HRESULT SetSpansLane(bool on) override;
    HRESULT GetLegCount(int* legs) override;
    HRESULT UndoNotes() override;
    HRESULT SetNotesJson(const QString& json, QString* error) override;
    HRESULT SetHitMarks(const QVariantList& hits, int current) override;
    HRESULT GetWords(QVariantList* legs) override;

private:
    // Null once the control's widget is gone.
    Player* player() const;
};
