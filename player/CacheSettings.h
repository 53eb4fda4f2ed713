#pragma once

#include <QString>

#include <functional>

class HostEvents;
class QObject;

// Where the player's downloads keep their cache copies: the host's
// useCache and cacheDir, confined by whoever may refuse a directory (the
// control keeps copies only in directories its host allowed), and the word
// to the host when a directory is refused, once per setting.
//
// Holds values and the host's events by reference. GUI thread only.
class CacheSettings {
public:
    explicit CacheSettings(HostEvents& events);

    // Where copies go, given cacheDir; empty refuses it.
    void setConfinement(std::function<QString(const QString&)> confine) { m_confine = std::move(confine); }

    bool useCache() const { return m_useCache; }
    void setUseCache(bool on);
    QString cacheDir() const { return m_cacheDir; }
    void setCacheDir(const QString& dir);
    // Kept for the host; nothing reads it.
    bool debugFilter() const { return m_debugFilter; }
    void setDebugFilter(bool on) { m_debugFilter = on; }

    // The directory the next download keeps its copy in: empty for none
    // (the cache is off, or its directory refused, which is then told from
    // the event loop of `context`, once).
    QString directoryForDownload(QObject* context);

private:
    QString confined() const;
    bool refused() const;
    void tellRefused();

    HostEvents& m_events;
    std::function<QString(const QString&)> m_confine;
    bool m_useCache = false;
    QString m_cacheDir;
    bool m_refusalTold = false;
    bool m_debugFilter = false;
};
