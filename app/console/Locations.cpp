/*
 * Finds what ships with the program by trying paths built from the executable's own directory, so
 * the working directory does not matter, and turns a command-line argument into the URL to open.
 */
#include "app/console/Locations.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

namespace Locations {

namespace {

QString programDir()
{
    return QCoreApplication::applicationDirPath();
}

QString firstExisting(const QStringList& candidates)
{
    for (const QString& c : candidates) {
        // A directory of that name is passed over. cleanPath folds any "../" by text alone,
        // without asking the file system.
        if (QFileInfo(c).isFile())
            return QDir::cleanPath(c);
    }
    return QString();
}

} // namespace

QString controlLibrary()
{
    const QString chosen = qEnvironmentVariable(libraryVariable);
    // Taken unchecked: a wrong path here is not replaced by a library found nearby.
    if (!chosen.isEmpty())
        return chosen;
    const QString dir = programDir();
    const QString found = firstExisting({ dir + QStringLiteral("/libsonatrix.so"),
                                          dir + QStringLiteral("/" SONATRIX_LIBRARY_FROM_BIN "/libsonatrix.so") });
    return found.isEmpty() ? QStringLiteral("libsonatrix.so") : found;
}

QString sampleRecording()
{
    const QString dir = programDir();
    return firstExisting({ dir + QStringLiteral("/sample.ogg"),
                           dir + QStringLiteral("/" SONATRIX_DATA_FROM_BIN "/sample.ogg") });
}

QString recordingUrl(const QString& argument)
{
    const QFileInfo file(argument);
    if (file.isFile())
        return QUrl::fromLocalFile(file.absoluteFilePath()).toString(QUrl::FullyEncoded);
    // The "//" is required, so a missing file called "call:1.ogg" still counts as a path.
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    if (scheme.match(argument).hasMatch())
        return argument;
    return QUrl::fromLocalFile(file.absoluteFilePath()).toString(QUrl::FullyEncoded);
}

} // namespace Locations
