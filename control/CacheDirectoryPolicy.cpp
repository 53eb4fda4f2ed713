#include "control/CacheDirectoryPolicy.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace {

QStringList& allowed()
{
    static QStringList directories;
    return directories;
}

bool isInside(const QString& path, const QString& root)
{
    if (path == root)
        return true;
    const QString prefix = root.endsWith(u'/') ? root : root + u'/';
    return path.startsWith(prefix);
}

} // namespace

QString CacheDirectoryPolicy::defaultDirectory()
{
    return QDir::homePath() + QStringLiteral("/reccache");
}

bool CacheDirectoryPolicy::allow(const QString& directory)
{
    if (directory.isEmpty() || QDir::isRelativePath(directory))
        return false;
    if (!allowed().contains(directory))
        allowed().append(directory);
    return true;
}

QString CacheDirectoryPolicy::confine(const QString& directory)
{
    const std::optional<QString> candidate = resolve(directory);
    if (!candidate)
        return QString();
    // Roots are resolved now, not when allowed: they may not exist yet, and
    // their links may have changed since.
    QStringList roots = allowed();
    roots.prepend(defaultDirectory());
    for (const QString& root : std::as_const(roots)) {
        const std::optional<QString> resolved = resolve(root);
        if (resolved && isInside(*candidate, *resolved))
            return *candidate;
    }
    return QString();
}

std::optional<QString> CacheDirectoryPolicy::resolve(const QString& path)
{
    if (path.isEmpty() || path.contains(QChar(0)))
        return std::nullopt;
    // Not QFileInfo::absoluteFilePath(): it folds ".." away by the text,
    // which is not where the system goes after a link.
    QString existing = QDir::isRelativePath(path) ? QDir::currentPath() + u'/' + path : path;
    QStringList missing;
    // Walk up to the part that exists; the system resolves "." and ".."
    // there, after the links before them, as the reader's own calls will.
    while (!QFileInfo::exists(existing)) {
        const QFileInfo info(existing);
        if (info.isSymLink())
            return std::nullopt;
        const QString name = info.fileName();
        if (name == u"." || name == u"..")
            return std::nullopt;
        if (!name.isEmpty())
            missing.prepend(name);
        const QString parent = info.path();
        if (parent == existing)
            return std::nullopt;
        existing = parent;
    }
    QString resolved = QFileInfo(existing).canonicalFilePath();
    if (resolved.isEmpty())
        return std::nullopt;
    for (const QString& name : std::as_const(missing)) {
        if (!resolved.endsWith(u'/'))
            resolved += u'/';
        resolved += name;
    }
    return resolved;
}
