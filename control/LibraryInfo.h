#pragma once

// LibraryVersionInfo and the types of libsonatrix's own exports are part of
// the host kit.
#include "sonatrix/SonatrixExports.h"

#include <QString>

// The library's own, compiled in.
LibraryVersionInfo libraryVersionInfo();
// "2.1.2.0", as registrations record it.
QString libraryVersion();
