#pragma once

#include <QString>

#include <optional>

// Where the control's downloads may keep cache copies. The control tells
// hosts it is safe for untrusted callers, so a page's script may set
// cacheDir to any text; left alone, that would let it write downloaded
// bytes into any directory the user can write to (and read any file there
// back as a cached recording). So the text alone never decides: the
// directory must be the default cache directory (home + "/reccache") or one
// the host allowed, or lie inside one of them. Paths are compared with
// every symbolic link resolved, so a link inside an allowed directory
// leads nowhere else.
//
// Allowing is the host's business, not a script's: there is no property
// for it, only allow() (exported by the library as DllAllowCacheDirectory).
// Process-wide; used on the GUI thread, as the controls are.
class CacheDirectoryPolicy {
public:
    static QString defaultDirectory();

    // Allows `directory` and everything below it for every control of the
    // process. False, allowing nothing, for an empty or relative path.
    static bool allow(const QString& directory);

    // The canonical form of `directory` when caching may go there, empty
    // when not. It need not exist yet (the reader creates it).
    static QString confine(const QString& directory);

    // The absolute form of `path` with every symbolic link of the part that
    // exists resolved; the rest is appended as it stands, and must hold no
    // "." or ".." segment and no dangling link. Nothing for an empty path
    // or one that breaks those rules.
    static std::optional<QString> resolve(const QString& path);
};
