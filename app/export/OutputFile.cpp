/*
 * Writes through a temporary file that replaces the target only on commit(). open() chooses the
 * route, and a non-empty m_temporary marks that there is a file to rename, or to delete in the
 * destructor. Failures go through fail(), which makes a later commit() refuse.
 */
#include "app/export/OutputFile.h"

#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// What a newly created file would get: mkstemp makes its files private.
mode_t defaultMode()
{
    // umask() can only be read by setting it, so it is put back at once; a mask of 022 gives 0644.
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

} // namespace

OutputFile::OutputFile(const QString& path)
    : m_path(path)
{
}

OutputFile::~OutputFile()
{
    if (m_file.isOpen())
        m_file.close();
    if (!m_temporary.isEmpty())
        ::unlink(QFile::encodeName(m_temporary).constData());
}

bool OutputFile::fail(const QString& why)
{
    m_failed = true;
    m_error = why;
    return false;
}

bool OutputFile::open()
{
    const QFileInfo target(m_path);
    if (target.exists() && !target.isFile() && !target.isDir()) {
        m_file.setFileName(m_path);
        if (!m_file.open(QIODevice::WriteOnly))
            return fail(m_file.errorString());
        return true;
    }
    if (target.isDir())
        return fail(QStringLiteral("is a directory"));

    // In the target's own directory, since rename() cannot cross file systems; mkstemp() fills in
    // the X's in this buffer.
    QByteArray name = QFile::encodeName(target.absolutePath() + QStringLiteral("/.") + target.fileName()
                                        + QStringLiteral(".XXXXXX"));
    const int fd = ::mkstemp(name.data());
    if (fd < 0)
        return fail(systemError());
    m_temporary = QFile::decodeName(name);
    ::fchmod(fd, defaultMode());
    if (!m_file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return fail(m_file.errorString());
    }
    return true;
}

bool OutputFile::commit()
{
    if (m_failed)
        return false;
    if (!m_file.isOpen())
        return fail(QStringLiteral("not open"));
    const bool written = m_file.flush() && m_file.error() == QFileDevice::NoError;
    // Taken before close(), which resets the error string.
    const QString why = m_file.errorString();
    m_file.close();
    if (!written)
        return fail(why);
    if (m_temporary.isEmpty())
        return true;
    if (std::rename(QFile::encodeName(m_temporary).constData(), QFile::encodeName(m_path).constData()) != 0)
        return fail(systemError());
    // The temporary name is gone; clearing it keeps the destructor from unlinking it.
    m_temporary.clear();
    return true;
}
