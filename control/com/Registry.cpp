/*
 * Keeps class registrations in an INI file with three kinds of entries: CLSID groups for the
 * classes, ProgID values that lead back to a class, and TypeLib groups that several classes may
 * share. Each operation opens the file anew and keeps no state but the path, and an empty path
 * makes it fail or find nothing. Changes are gathered in memory and count as done only once
 * written() has synced them.
 */
#include "control/com/Registry.h"

#include <QSettings>
#include <QStandardPaths>

namespace ax {

namespace {

// Braces are not key characters in the settings file.
QString keyOf(const Guid& guid)
{
    // The text form is one brace, 36 characters and one brace; mid(1, 36) keeps what is between
    // them.
    return guid.toString().mid(1, 36);
}

QString classGroup(const Guid& classId)
{
    return QStringLiteral("CLSID/") + keyOf(classId);
}

QString typeLibraryGroup(const Guid& libraryId)
{
    return QStringLiteral("TypeLib/") + keyOf(libraryId);
}

QString progIdKey(const QString& progId)
{
    return QStringLiteral("ProgID/") + progId;
}

bool written(QSettings& settings)
{
    // setValue() and remove() only change memory, so the status tells whether the file was written
    // only after sync().
    settings.sync();
    return settings.status() == QSettings::NoError;
}

} // namespace

QString Registry::defaultFilePath()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty())
        return QString();
    return data + QStringLiteral("/sonatrix/registry.ini");
}

Registry::Registry(const QString& filePath)
    : m_filePath(filePath)
{
}

bool Registry::add(const ServerRegistration& r)
{
    if (m_filePath.isEmpty() || r.classId.isNull())
        return false;
    QSettings settings(m_filePath, QSettings::IniFormat);
    // Makes sync() fail where the file cannot be replaced atomically, instead of writing into it
    // in place.
    settings.setAtomicSyncRequired(true);
    if (settings.status() != QSettings::NoError)
        return false;

    settings.beginGroup(classGroup(r.classId));
    settings.setValue(QStringLiteral("Name"), r.className);
    settings.setValue(QStringLiteral("ProgID"), r.progId);
    settings.setValue(QStringLiteral("AppID"), r.appId.toString());
    settings.setValue(QStringLiteral("TypeLib"), r.typeLibraryId.toString());
    settings.setValue(QStringLiteral("Path"), r.libraryPath);
    settings.setValue(QStringLiteral("Version"), r.version);
    settings.endGroup();

    // Stored with its braces, the form that remove() compares with and classIdOf() parses.
    if (!r.progId.isEmpty())
        settings.setValue(progIdKey(r.progId), r.classId.toString());

    // Classes of one library write the same group, so the last one added sets its values.
    if (!r.typeLibraryId.isNull()) {
        settings.beginGroup(typeLibraryGroup(r.typeLibraryId));
        settings.setValue(QStringLiteral("Name"), r.typeLibraryName);
        settings.setValue(QStringLiteral("Version"), r.typeLibraryVersion);
        settings.setValue(QStringLiteral("Path"), r.libraryPath);
        settings.endGroup();
    }
    return written(settings);
}

bool Registry::remove(const Guid& classId)
{
    if (m_filePath.isEmpty())
        return false;
    QSettings settings(m_filePath, QSettings::IniFormat);
    settings.setAtomicSyncRequired(true);
    if (settings.status() != QSettings::NoError)
        return false;

    // The ProgID and the library are known only from the class's own group, so both are read
    // before it is removed.
    const QString group = classGroup(classId);
    if (settings.contains(group + QStringLiteral("/Name"))) {
        const QString progId = settings.value(group + QStringLiteral("/ProgID")).toString();
        const auto libraryId = Guid::fromString(settings.value(group + QStringLiteral("/TypeLib")).toString());
        settings.remove(group);

        // Another class may have registered the same ProgID since; the entry is then that class's
        // and stays.
        if (!progId.isEmpty() && settings.value(progIdKey(progId)).toString() == classId.toString())
            settings.remove(progIdKey(progId));

        if (libraryId) {
            // The class's own group is gone by now, so a match can only be another class. With A
            // and B in one library, removing A keeps the library's group and removing B then
            // deletes it.
            bool used = false;
            settings.beginGroup(QStringLiteral("CLSID"));
            for (const QString& other : settings.childGroups())
                used = used || settings.value(other + QStringLiteral("/TypeLib")).toString() == libraryId->toString();
            settings.endGroup();
            if (!used)
                settings.remove(typeLibraryGroup(*libraryId));
        }
    }
    return written(settings);
}

std::optional<ServerRegistration> Registry::find(const Guid& classId) const
{
    if (m_filePath.isEmpty())
        return std::nullopt;
    QSettings settings(m_filePath, QSettings::IniFormat);
    settings.beginGroup(classGroup(classId));
    // add() writes Name for each class, so its presence is what marks a record as existing, here
    // and in remove().
    if (!settings.contains(QStringLiteral("Name")))
        return std::nullopt;

    ServerRegistration r;
    r.classId = classId;
    r.className = settings.value(QStringLiteral("Name")).toString();
    r.progId = settings.value(QStringLiteral("ProgID")).toString();
    // An identifier that cannot be parsed becomes the null one; the rest of the record is still
    // returned.
    r.appId = Guid::fromString(settings.value(QStringLiteral("AppID")).toString()).value_or(Guid {});
    r.typeLibraryId = Guid::fromString(settings.value(QStringLiteral("TypeLib")).toString()).value_or(Guid {});
    r.libraryPath = settings.value(QStringLiteral("Path")).toString();
    r.version = settings.value(QStringLiteral("Version")).toString();
    settings.endGroup();

    if (!r.typeLibraryId.isNull()) {
        settings.beginGroup(typeLibraryGroup(r.typeLibraryId));
        r.typeLibraryName = settings.value(QStringLiteral("Name")).toString();
        r.typeLibraryVersion = settings.value(QStringLiteral("Version")).toString();
        settings.endGroup();
    }
    return r;
}

std::optional<Guid> Registry::classIdOf(const QString& progId) const
{
    if (m_filePath.isEmpty() || progId.isEmpty())
        return std::nullopt;
    QSettings settings(m_filePath, QSettings::IniFormat);
    // Answers from the ProgID entry alone, without checking that the class itself is still
    // recorded.
    return Guid::fromString(settings.value(progIdKey(progId)).toString());
}

} // namespace ax
