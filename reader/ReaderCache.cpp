#include "reader/ReaderCache.h"

#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrl>

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int directoryFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Whether every segment of a path that starts with "/" may be a file or
// directory name of its own below the cache directory.
bool hasSafeSegments(const QString& path)
{
    if (!path.startsWith(u'/') || path.contains(QChar(0)))
        return false;
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    const QStringList segments = path.mid(1).split(separators);
    for (const QString& s : segments) {
        if (s.isEmpty() || s == u"." || s == u"..")
            return false;
    }
    for (const QString& s : path.mid(1).split(u'/')) {
        if (QFile::encodeName(s).size() > NAME_MAX)
            return false;
    }
    return true;
}

QString temporaryName()
{
    // The "-" keeps it apart from every key (see ReaderCache).
    return QStringLiteral("tmp-%1").arg(QRandomGenerator::global()->generate64(), 16, 16, QChar(u'0'));
}

// Removes the temporary files in `dir` that nobody has written for a day:
// what transfers left that were killed before they could clean up. A live
// transfer writes its file far more often (and ends within its deadline).
void removeStaleTemporaries(int dir)
{
    DIR* listing = ::fdopendir(::dup(dir));
    if (!listing)
        return;
    const time_t dayAgo = ::time(nullptr) - 24 * 60 * 60;
    while (const dirent* entry = ::readdir(listing)) {
        if (std::strncmp(entry->d_name, "tmp-", 4) != 0)
            continue;
        struct stat st {};
        if (::fstatat(dir, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)
            && st.st_mtime < dayAgo)
            ::unlinkat(dir, entry->d_name, 0);
    }
    ::closedir(listing);
}

bool writeAll(int fd, const char* data, qint64 size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= n;
    }
    return true;
}

} // namespace

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept
{
    if (this != &other)
        reset(other.release());
    return *this;
}

int FileDescriptor::release()
{
    return std::exchange(fd_, -1);
}

void FileDescriptor::reset(int fd)
{
    if (fd_ >= 0) {
        const int saved = errno; // callers look at errno of what came before
        ::close(fd_);
        errno = saved;
    }
    fd_ = fd;
}

CacheCopy::CacheCopy(FileDescriptor directory, FileDescriptor file, QString tempName, QString finalName)
    : directory_(std::move(directory))
    , file_(std::move(file))
    , tempName_(std::move(tempName))
    , finalName_(std::move(finalName))
{
}

CacheCopy::~CacheCopy()
{
    discard();
}

CacheCopy& CacheCopy::operator=(CacheCopy&& other) noexcept
{
    if (this != &other) {
        discard();
        directory_ = std::move(other.directory_);
        file_ = std::move(other.file_);
        tempName_ = std::move(other.tempName_);
        finalName_ = std::move(other.finalName_);
    }
    return *this;
}

bool CacheCopy::write(const char* data, qint64 size)
{
    if (!file_.isValid())
        return false;
    if (writeAll(file_.get(), data, size))
        return true;
    discard();
    return false;
}

bool CacheCopy::commit()
{
    if (!file_.isValid())
        return false;
    // Synced first: after a crash the final name holds the whole copy or
    // nothing, never a file whose data had not yet reached the disk.
    const bool synced = ::fdatasync(file_.get()) == 0;
    const bool closed = ::close(file_.release()) == 0;
    if (!synced || !closed
        || ::renameat(directory_.get(), QFile::encodeName(tempName_).constData(), directory_.get(),
                      QFile::encodeName(finalName_).constData())
               != 0) {
        discard();
        return false;
    }
    tempName_.clear();
    directory_.reset();
    return true;
}

void CacheCopy::discard()
{
    file_.reset();
    if (directory_.isValid() && !tempName_.isEmpty())
        ::unlinkat(directory_.get(), QFile::encodeName(tempName_).constData(), 0);
    tempName_.clear();
    directory_.reset();
}

ReaderCache::ReaderCache(QString directory)
    : directory_(std::move(directory))
{
}

QString ReaderCache::key(const QUrl& url)
{
    const QString scheme = url.scheme();
    if (scheme != u"http" && scheme != u"https")
        return {};
    const QString host = url.host(QUrl::EncodeUnicode);
    if (host.isEmpty())
        return {};
    // As encoded, the path holds no "?" of its own: the first one starts
    // the query.
    QString name = url.path(QUrl::FullyEncoded);
    if (url.hasQuery())
        name += u'?' + url.query(QUrl::FullyEncoded);
    const QString decoded = QUrl::fromPercentEncoding(name.toUtf8());
    if (!hasSafeSegments(name) || !hasSafeSegments(decoded))
        return {};
    // Unreserved, so never encoded by the URL: as "%2D" and "%5F" they
    // stand for themselves alone.
    name.replace(u'-', QStringLiteral("%2D"));
    name.replace(u'_', QStringLiteral("%5F"));
    const int port = url.port(scheme == u"https" ? 443 : 80);
    const QString key = scheme + u'/' + host + u'_' + QString::number(port) + name;
    return hasSafeSegments(u'/' + key) ? key : QString();
}

QString ReaderCache::refusal(int error, bool below) const
{
    if (!below && (error == ELOOP || error == ENOTDIR)) {
        // Opened with O_DIRECTORY, a link fails as "not a directory" too.
        struct stat st {};
        const bool link = ::lstat(QFile::encodeName(directory_).constData(), &st) == 0 && S_ISLNK(st.st_mode);
        return (link ? QStringLiteral("%1 is a symbolic link") : QStringLiteral("%1 is not a directory")).arg(directory_);
    }
    if (below && (error == ELOOP || error == ENOTDIR || error == EEXIST))
        return QStringLiteral("a link or a file is in the way below %1").arg(directory_);
    return QStringLiteral("%1: %2").arg(directory_, QString::fromLocal8Bit(std::strerror(error)));
}

FileDescriptor ReaderCache::openDirectories(const QStringList& segments, bool create, bool* missing,
                                            QString* why) const
{
    *missing = false;
    if (directory_.isEmpty()) {
        *why = QStringLiteral("no cache directory is set");
        return {};
    }
    const QByteArray root = QFile::encodeName(directory_);
    if (create)
        ::mkdir(root.constData(), 0700); // one level, as the cache always was
    FileDescriptor dir(::open(root.constData(), directoryFlags));
    if (!dir.isValid()) {
        *missing = errno == ENOENT && !create;
        if (!*missing)
            *why = refusal(errno, false);
        return {};
    }
    for (const QString& segment : segments) {
        const QByteArray name = QFile::encodeName(segment);
        // An existing entry of that name, a link among them, is left as it
        // is; opening it below tells whether it is a real directory.
        if (create && ::mkdirat(dir.get(), name.constData(), 0700) != 0 && errno != EEXIST) {
            *why = refusal(errno, true);
            return {};
        }
        FileDescriptor next(::openat(dir.get(), name.constData(), directoryFlags));
        if (!next.isValid()) {
            *missing = errno == ENOENT && !create;
            if (!*missing)
                *why = refusal(errno, true);
            return {};
        }
        dir = std::move(next);
    }
    return dir;
}

ReaderCache::Lookup ReaderCache::open(const QString& key, FileDescriptor* file, QString* why) const
{
    QString ignored;
    if (!why)
        why = &ignored;
    QStringList segments = key.split(u'/');
    if (key.isEmpty() || segments.size() < 2) {
        *why = QStringLiteral("the URL names no copy");
        return Lookup::Refused;
    }
    const QByteArray name = QFile::encodeName(segments.takeLast());
    bool missing = false;
    const FileDescriptor dir = openDirectories(segments, false, &missing, why);
    if (!dir.isValid())
        return missing ? Lookup::Missing : Lookup::Refused;
    // Without blocking: a FIFO planted here must not hang the open.
    FileDescriptor f(::openat(dir.get(), name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!f.isValid()) {
        if (errno == ENOENT)
            return Lookup::Missing;
        *why = refusal(errno, true);
        return Lookup::Refused;
    }
    struct stat st {};
    // A second name of a file elsewhere is no copy this cache wrote.
    if (::fstat(f.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1) {
        *why = refusal(ELOOP, true);
        return Lookup::Refused;
    }
    ::fcntl(f.get(), F_SETFL, ::fcntl(f.get(), F_GETFL) & ~O_NONBLOCK);
    *file = std::move(f);
    return Lookup::Found;
}

CacheCopy ReaderCache::create(const QString& key, QString* why) const
{
    QString ignored;
    if (!why)
        why = &ignored;
    QStringList segments = key.split(u'/');
    if (key.isEmpty() || segments.size() < 2) {
        *why = QStringLiteral("the URL names no copy");
        return {};
    }
    const QString name = segments.takeLast();
    bool missing = false;
    FileDescriptor dir = openDirectories(segments, true, &missing, why);
    if (!dir.isValid())
        return {};
    removeStaleTemporaries(dir.get());
    for (int attempt = 0; attempt < 8; ++attempt) {
        const QString temp = temporaryName();
        const int fd = ::openat(dir.get(), QFile::encodeName(temp).constData(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0)
            return CacheCopy(std::move(dir), FileDescriptor(fd), temp, name);
        if (errno != EEXIST)
            break;
    }
    *why = refusal(errno, true);
    return {};
}
