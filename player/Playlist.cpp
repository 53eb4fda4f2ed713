#include "Playlist.h"

#include "download/RecordingDownload.h"

fg::Graph* PlaylistItem::graph() const
{
    return download ? download->graph() : nullptr;
}

Playlist::Playlist()
    : m_current(m_items.end())
    , m_downloading(m_items.end())
{
}

Playlist::Entry Playlist::find(const QString& url)
{
    for (Entry e = m_items.begin(); e != m_items.end(); ++e)
        if (e->url == url)
            return e;
    return m_items.end();
}

Playlist::Entry Playlist::step(Entry from, int direction, bool wrap, bool skipFailed)
{
    Entry e = from;
    for (size_t i = 0; i <= m_items.size(); ++i) {
        e = direction > 0 ? next(e) : previous(e);
        if (e == end()) {
            if (!wrap)
                return e;
            continue;
        }
        if (skipFailed && !e->failure.isEmpty() && e != from)
            continue;
        return e;
    }
    return end();
}

Playlist::Entry Playlist::at(int n)
{
    if (n < 0)
        return m_items.end();
    Entry e = m_items.begin();
    for (int i = 0; i < n && e != m_items.end(); ++i)
        ++e;
    return e;
}

void Playlist::erase(Entry e)
{
    if (m_current == e)
        m_current = m_items.end();
    if (m_downloading == e)
        m_downloading = m_items.end();
    m_items.erase(e);
}

QString Playlist::currentUrl() const
{
    return m_current == m_items.end() ? QString() : m_current->url;
}

QStringList Playlist::urls() const
{
    QStringList out;
    for (const PlaylistItem& item : m_items)
        out << item.url;
    return out;
}

QString Playlist::failureOf(const QString& url) const
{
    for (const PlaylistItem& item : m_items)
        if (item.url == url)
            return item.failure;
    return QString();
}

void Playlist::setRepeatMode(int mode)
{
    if (mode == RepeatList || mode == StopAtEnd || mode == RepeatOne)
        m_repeatMode = mode;
}
