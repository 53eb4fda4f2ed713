#pragma once

#include <QString>
#include <QStringList>

class QUrl;

// An open file descriptor, closed with its holder. Move-only.
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd)
        : fd_(fd)
    {
    }
    ~FileDescriptor() { reset(); }
    FileDescriptor(FileDescriptor&& other) noexcept
        : fd_(other.release())
    {
    }
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    bool isValid() const { return fd_ >= 0; }
    int get() const { return fd_; }
    int release();
    void reset(int fd = -1);

private:
    int fd_ = -1;
};

// A copy of a recording being written into the cache: a file under a
// temporary name in the directory of its final name. Only commit() gives
// it the final name, so a transfer that is cut short, cancelled or killed
// never leaves a file that a later lookup would take for the recording.
// Destroying an uncommitted copy removes it.
class CacheCopy {
public:
    CacheCopy() = default;
    CacheCopy(FileDescriptor directory, FileDescriptor file, QString tempName, QString finalName);
    ~CacheCopy();
    CacheCopy(CacheCopy&&) noexcept = default;
    CacheCopy& operator=(CacheCopy&& other) noexcept;

    bool isOpen() const { return file_.isValid(); }
    // False when the bytes could not all be written; the copy is then
    // discarded.
    bool write(const char* data, qint64 size);
    // Syncs the file and renames it to its final name; false (and the copy
    // discarded) when either fails.
    bool commit();
    void discard();

private:
    FileDescriptor directory_;
    FileDescriptor file_;
    QString tempName_;
    QString finalName_;
};

// The cache directory of the reader. Each copy's key is made of the URL's
// scheme, host, port, path and query: "<scheme>/<host>_<port><path>",
// then "?<query>" when the URL has a query. Path and query are taken as
// the URL encodes them ("%XX"), and every "-" and "_" in them is written
// "%2D" and "%5F". That mapping can be undone (a URL never encodes those
// two characters itself, nor leaves a "?" of its path unencoded), so two
// different URLs never name one copy. No key holds a "_" outside its host
// directory either: a copy of the older layout, where "?" and "-" became
// "_", is never read for another URL. A path with directories gives
// directories below "<host>_<port>".
//
// Every path below the cache directory is opened component by component
// with openat() and O_NOFOLLOW, relative to the descriptor of the
// directory above it: a symbolic link anywhere below the cache directory
// (a directory link, a dangling link, a link to a file) refuses the cache
// for that transfer instead of being followed, and so do a directory
// where a file should be and a file where a directory should be. The
// cache directory itself may not be a link either; open() and create()
// say why they refuse. Of the path up to the cache directory only its last
// level is created when missing; below it, the directories of the key are
// created as needed (mode 0700, copies 0600).
//
// Temporary names hold a "-", which no key's file name has, so that no URL
// can name a copy that is still being written. Those that a killed
// transfer left are removed, once a day old, when the next copy goes into
// their directory.
//
// Stateless apart from its directory; not thread-safe.
class ReaderCache {
public:
    explicit ReaderCache(QString directory);

    // The key of a URL, or an empty string when it has none: another
    // scheme than http and https, no host, an empty or "." or ".."
    // segment (also once percent-decoded, and between backslashes), a NUL,
    // or a segment longer than a file name may be.
    static QString key(const QUrl& url);

    enum class Lookup { Found, Missing, Refused };
    // The cached copy of the key, opened for reading into `file` when Found;
    // when Refused, `why` (if given) says what is in the way, for the
    // user: "DIR is a symbolic link".
    Lookup open(const QString& key, FileDescriptor* file, QString* why = nullptr) const;
    // A new copy for the key; not open when the directories cannot be made
    // or opened safely, or the file cannot be created, and `why` then says
    // so.
    CacheCopy create(const QString& key, QString* why = nullptr) const;

private:
    // Opens the directories of the key's path below the cache directory,
    // creating them when `create` holds; the descriptor of the last one,
    // invalid on any failure, with `missing` set when one did not exist and
    // `why` otherwise.
    FileDescriptor openDirectories(const QStringList& segments, bool create, bool* missing, QString* why) const;
    // The text for a directory of the key's path that failed to open with
    // `error`, `below` the cache directory or as the cache directory itself.
    QString refusal(int error, bool below) const;

    QString directory_;
};
