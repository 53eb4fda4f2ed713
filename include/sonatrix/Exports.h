#pragma once

#include "sonatrix/Com.h"

#include <QString>

// The entry points a control library exports with C linkage, as a host
// finds them with dlsym. A library defines them with exactly these types
// (static_assert on decltype keeps both sides in step).
namespace ax::exports {

// The class object for classId, as the interface iid.
using DllGetClassObject = HRESULT (*)(const Guid& classId, const Guid& iid, void** object);
// S_OK when no object or lock of the library is alive, S_FALSE otherwise.
using DllCanUnloadNow = HRESULT (*)();
// Records or removes the library's classes in the user's registry file.
using DllRegisterServer = HRESULT (*)();
using DllUnregisterServer = HRESULT (*)();
// Writes the interface definition of the library's classes to outputFile.
using DumpIDL = HRESULT (*)(const QString& outputFile);

inline constexpr char getClassObjectName[] = "DllGetClassObject";
inline constexpr char canUnloadNowName[] = "DllCanUnloadNow";
inline constexpr char registerServerName[] = "DllRegisterServer";
inline constexpr char unregisterServerName[] = "DllUnregisterServer";
inline constexpr char dumpIdlName[] = "DumpIDL";

} // namespace ax::exports
