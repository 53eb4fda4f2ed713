/*
 * Describes the library from the version numbers compiled into it. The numeric fields and both
 * texts come from one array, so they cannot disagree; only the separator differs.
 */
#include "control/LibraryInfo.h"

namespace {

constexpr std::array<WORD, 4> version { SONATRIX_VERSION_MAJOR, SONATRIX_VERSION_MINOR, SONATRIX_VERSION_PATCH,
                                        SONATRIX_VERSION_TWEAK };

QString joined(const std::array<WORD, 4>& parts, QLatin1String separator)
{
    QStringList texts;
    for (WORD part : parts)
        texts.append(QString::number(part));
    return texts.join(separator);
}

} // namespace

LibraryVersionInfo libraryVersionInfo()
{
    LibraryVersionInfo info;
    info.fileVersion = version;
    info.productVersion = version;
    info.fileVersionText = joined(version, QLatin1String(", "));
    info.productVersionText = info.fileVersionText;
    info.fileDescription = QStringLiteral("sonatrix Dynamic Link Library");
    info.internalName = QStringLiteral("sonatrix");
    info.originalFilename = QStringLiteral("libsonatrix.so");
    info.language = 0x409;
    info.codePage = 1200;
    return info;
}

QString libraryVersion()
{
    return joined(version, QLatin1String("."));
}
