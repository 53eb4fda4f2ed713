#pragma once

#include "control/com/Guid.h"

#include <QString>

#include <optional>

namespace ax {

// What registration records of one served class.
struct ServerRegistration {
    Guid classId;
    QString className;
    QString progId;
    Guid appId;
    Guid typeLibraryId;
    QString typeLibraryName;
    QString typeLibraryVersion; // "1.0"
    QString libraryPath;
    QString version; // of the library, "2.1.2.0"

    friend bool operator==(const ServerRegistration&, const ServerRegistration&) = default;
};

// The per-user file in which served classes are registered: a class by its
// identifier, its ProgID pointing back to it, and its type library. Each
// change rewrites the file atomically, so a reader never sees half a
// record. Not for concurrent use of one instance; separate processes are
// kept apart by the settings lock file.
class Registry {
public:
    // "<XDG data home>/sonatrix/registry.ini"; empty when there is no home.
    static QString defaultFilePath();

    explicit Registry(const QString& filePath = defaultFilePath());

    const QString& filePath() const { return m_filePath; }

    // False when the file could not be written.
    bool add(const ServerRegistration& registration);
    // Removes the class, its ProgID if it still names the class, and its
    // type library if no other class uses it. True also when the class was
    // not registered.
    bool remove(const Guid& classId);

    std::optional<ServerRegistration> find(const Guid& classId) const;
    std::optional<Guid> classIdOf(const QString& progId) const;

private:
    QString m_filePath;
};

} // namespace ax
