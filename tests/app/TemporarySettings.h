#pragma once

#include <QSettings>
#include <QTemporaryDir>

// The window keeps positions, volumes and more in the user's settings: a
// test keeps them in a folder of its own process instead (CTest runs the
// tests side by side, and one clearing another's would be a race), empty at
// the start of each test.
inline void useTemporarySettings()
{
    static QTemporaryDir dir;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
    QSettings().clear();
}
