#pragma once

#include "PlaylistItem.h"

#include <QStringList>

#include <list>

// The player's playlist: the items, the current one, the one being
// downloaded, and what follows the end of an item (the repeat mode).
//
// The list is circular with one end position: after the last item comes
// the end position, after it the first item. `current()` and
// `downloading()` are positions in it, the end position meaning none.
// Erasing an item turns every position on it into the end position.
//
// Holds values only; no signals. Threads: GUI thread only.
class Playlist {
public:
    using Items = std::list<PlaylistItem>;
    using Entry = Items::iterator;

    // What follows the end of a complete item outside a scan. A host of the
    // control gets RepeatList: the list wraps around.
    enum RepeatMode { RepeatList = 0, StopAtEnd = 1, RepeatOne = 2 };

    Playlist();

    const Items& items() const { return m_items; }
    bool empty() const { return m_items.empty(); }
    size_t size() const { return m_items.size(); }
    Entry begin() { return m_items.begin(); }
    Entry end() { return m_items.end(); }
    Entry last() { return m_items.empty() ? m_items.end() : std::prev(m_items.end()); }

    Entry next(Entry e) { return e == m_items.end() ? m_items.begin() : std::next(e); }
    Entry previous(Entry e) { return e == m_items.begin() ? m_items.end() : std::prev(e); }
    Entry find(const QString& url);
    // The item a move from `from` by `direction` (1 or -1) lands on, past
    // the end position when `wrap`, past failed items when `skipFailed`;
    // the end position when there is none.
    Entry step(Entry from, int direction, bool wrap, bool skipFailed);
    // The n-th item; the end position for n < 0 or past the end.
    Entry at(int n);
    Entry append(const QString& url) { return m_items.emplace(m_items.end(), url); }
    // Erases the item (its download must be released first); positions on
    // it become the end position.
    void erase(Entry e);

    Entry current() const { return m_current; }
    void setCurrent(Entry e) { m_current = e; }
    bool hasCurrent() const { return m_current != m_items.end(); }
    // The URL of the current item, or empty.
    QString currentUrl() const;
    Entry downloading() const { return m_downloading; }
    void setDownloading(Entry e) { m_downloading = e; }
    bool isDownloading() const { return m_downloading != m_items.end(); }

    QStringList urls() const;
    // Why the item with this URL failed; empty for one not listed.
    QString failureOf(const QString& url) const;

    int repeatMode() const { return m_repeatMode; }
    // A value outside the modes is ignored.
    void setRepeatMode(int mode);

private:
    Items m_items;
    Entry m_current;
    Entry m_downloading;
    int m_repeatMode = RepeatList;
};
