#pragma once

#include <QString>

#include <memory>

class RecordingDownload;

namespace fg {
class Graph;
}

// One recording of the player's playlist, held by value in the list. The
// URL is the item's identity (compared exactly).
//
// Ownership: the item owns its download (graph and assembly) while it is
// the player's current item; leaving the item releases it.
// GUI thread only.
struct PlaylistItem {
    explicit PlaylistItem(const QString& url)
        : url(url)
    {
    }

    // The graph of the running or finished download, or null.
    fg::Graph* graph() const;

    std::shared_ptr<RecordingDownload> download;
    QString url;
    // Call detail record text; nothing fills it.
    QString cdr;
    // Download progress 0 to 100; 0 also marks an item not being downloaded.
    int percent = 0;
    // Leaves the playlist when the player moves on to another item.
    bool removeWhenLeft = false;
    // Why its last download gave nothing to play; empty otherwise.
    QString failure;
};
