/*
 * Works out where a download keeps its cache copy and tells the host through a status event when
 * the directory is refused. Both setters clear m_refusalTold, so each new setting can be reported
 * once more.
 */
#include "CacheSettings.h"

#include "HostEvents.h"

#include <QMetaObject>
#include <QObject>

CacheSettings::CacheSettings(HostEvents& events)
    : m_events(events)
{
}

void CacheSettings::setUseCache(bool on)
{
    m_useCache = on;
    m_refusalTold = false;
    if (refused())
        tellRefused();
}

void CacheSettings::setCacheDir(const QString& dir)
{
    m_cacheDir = dir;
    m_refusalTold = false;
    if (refused())
        tellRefused();
}

QString CacheSettings::confined() const
{
    // Without a confinement the directory passes unchanged, so only an empty one counts as
    // refused.
    return m_confine ? m_confine(m_cacheDir) : m_cacheDir;
}

bool CacheSettings::refused() const
{
    return m_useCache && confined().isEmpty();
}

void CacheSettings::tellRefused()
{
    m_refusalTold = true;
    m_events.status(QStringLiteral("Not caching: ") + m_cacheDir
                    + QStringLiteral(" is outside the allowed cache directories"));
}

QString CacheSettings::directoryForDownload(QObject* context)
{
    const QString dir = m_useCache ? confined() : QString();
    if (m_useCache && dir.isEmpty() && !m_refusalTold) {
        // Said from the event loop, once the host's call is long over.
        m_refusalTold = true;
        QMetaObject::invokeMethod(
            context,
            [this] {
                // Asked again because the host may have turned the cache off before this runs.
                if (refused())
                    tellRefused();
            },
            Qt::QueuedConnection);
    }
    return dir;
}
