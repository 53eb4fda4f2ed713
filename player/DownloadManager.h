#pragma once

#include <QObject>

class Player;
struct PlaylistItem;

// Builds and starts the download graph of a playlist item: the URL reader
// "reader" into the Ogg splitter "ogg", observed by a DownloadGraphWatch
// that completes the graph as streams are announced, with the reader's
// signals wired to the player's download slots. Holds no download state:
// that lives in the item and the player.
//
// Ownership: a member of its player. GUI thread only.
class DownloadManager : public QObject {
    Q_OBJECT

public:
    explicit DownloadManager(Player* player);

    // Builds the item's graph and starts the transfer. A local file is read
    // to its end inside this call, events being processed between blocks:
    // by the time it returns, the item, the player and this manager may be
    // gone. The graph outlives the call at least as long as the reader runs.
    void download(PlaylistItem* item);
    // Asks the item's reader to abandon its transfer; the graph stays.
    void cancel(PlaylistItem* item);

private:
    Player* player;
};
