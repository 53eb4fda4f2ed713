#pragma once

#include "control/com/Com.h"
#include "sonatrix/sonatrix.h"

#include <QByteArray>
#include <QVariant>

#include <optional>

namespace ax {

// The C view of an object's members and events (sonatrix/sonatrix.h): the
// library's exports SonatrixInvoke, SonatrixAdvise and SonatrixUnadvise
// pass their C values through here to the object's IDispatch and
// IEventSource, whose C++ forms carry Qt values.
//
// Stateless but for the text of the last result, kept per thread. Calls
// from any thread but the application's are refused with
// RPC_E_WRONG_THREAD.
class CDispatch {
public:
    // GetIDsOfNames on member, then Invoke with args. The text of result, if
    // any, stays valid until the next invoke() on the thread.
    static HRESULT invoke(IUnknown* object, const char* member, WORD flags, SonatrixVariant* args, int count,
                          SonatrixVariant* result);
    // Advises a sink that hands each event to callback, named after the
    // object's type information.
    static HRESULT advise(IUnknown* object, SonatrixEventCallback callback, void* context, DWORD* cookie);
    static HRESULT unadvise(IUnknown* object, DWORD cookie);

    // value as a C value; a text is kept in *text, which must outlive it.
    static SonatrixVariant toC(const QVariant& value, QByteArray* text);
    // Nothing for an unknown type or a text of null.
    static std::optional<QVariant> fromC(const SonatrixVariant& value);
};

} // namespace ax
