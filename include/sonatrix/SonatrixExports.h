#pragma once

#include "sonatrix/Com.h"

#include <QString>

#include <array>

// The entries libsonatrix exports beside those of every control library
// (sonatrix/Exports.h), with the types a host casts dlsym's answer to.
// Their C forms, for hosts without Qt, are in sonatrix/sonatrix.h.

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

namespace libsonatrix {

// Fills info; E_POINTER for null.
using DllGetVersionInfo = HRESULT (*)(LibraryVersionInfo* info);
// Lets the controls keep cache copies in directory and below it; a page's
// script cannot choose that directory through cacheDir alone.
// E_INVALIDARG for an empty or relative path.
using DllAllowCacheDirectory = HRESULT (*)(const QString& directory);

inline constexpr char getVersionInfoName[] = "DllGetVersionInfo";
inline constexpr char allowCacheDirectoryName[] = "DllAllowCacheDirectory";

} // namespace libsonatrix
