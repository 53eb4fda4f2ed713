#pragma once

#include "control/com/Com.h"

#include <QString>

#include <array>

// What the control library says about itself, the fields a version
// resource carries. A plain value; a host fills one through the export
// DllGetVersionInfo and keeps it beyond the library.
struct LibraryVersionInfo {
    std::array<WORD, 4> fileVersion {};
    std::array<WORD, 4> productVersion {};
    QString fileVersionText;    // "2, 1, 2, 0"
    QString productVersionText; // "2, 1, 2, 0"
    QString fileDescription;
    QString internalName;
    QString originalFilename;
    WORD language = 0;          // 0x409, US English
    WORD codePage = 0;          // 1200, UTF-16
};

// The library's own, compiled in.
LibraryVersionInfo libraryVersionInfo();
// "2.1.2.0", as registrations record it.
QString libraryVersion();

// The entries the control library exports beside those of every control
// library (control/com/Exports.h), with the types a host casts dlsym's
// answer to.
namespace libsonatrix {

// Fills info; E_POINTER for null.
using DllGetVersionInfo = HRESULT (*)(LibraryVersionInfo* info);
// Lets the controls keep cache copies in directory and below it (see
// CacheDirectoryPolicy); E_INVALIDARG for an empty or relative path.
using DllAllowCacheDirectory = HRESULT (*)(const QString& directory);

inline constexpr char getVersionInfoName[] = "DllGetVersionInfo";
inline constexpr char allowCacheDirectoryName[] = "DllAllowCacheDirectory";

} // namespace libsonatrix
