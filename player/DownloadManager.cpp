#include "DownloadManager.h"

#include "DownloadGraphWatch.h"
#include "ItemDownload.h"
#include "Player.h"
#include "PlaylistItem.h"

#include "fgraph/Graph.h"
#include "fgraph/OggSplitter.h"
#include "reader/QUrlReader.h"

#include <QtDebug>

#include <memory>

DownloadManager::DownloadManager(Player* player)
    : QObject(nullptr)
    , player(player)
{
}

void DownloadManager::download(PlaylistItem* item)
{
    const QByteArray asciiUrl = item->url.toLatin1();
    // Held to the end of this call: the reader's start() is on the stack
    // until then, whatever happens to the item meanwhile.
    auto download = std::make_shared<ItemDownload>(asciiUrl.toStdString());
    item->download = download;
    fg::Graph* graph = download->graph();

    auto* reader = new QUrlReader(nullptr, "reader");
    graph->addNode(reader);
    auto* ogg = new fg::OggSplitter("ogg");
    graph->addNode(ogg);
    graph->connect(reader->outputPin("output"), ogg->inputPin("input"), false);
    download->setWatch(std::make_unique<DownloadGraphWatch>(player, item));

    connect(reader, &QUrlReader::downloadStatus, player, &Player::downloadStatus);
    connect(reader, &QUrlReader::downloadState, player, &Player::downloadState);
    connect(reader, &QUrlReader::downloadComplete, player, &Player::downloadComplete);
    connect(reader, &QUrlReader::provisionalResponse, player, &Player::downloadWaiting);

    qWarning("Download manager");
    qWarning("url: %s", qUtf8Printable(QString::fromLatin1(asciiUrl)));

    if (player->useCache()) {
        const QString cacheDir = player->downloadCacheDir();
        if (!cacheDir.isEmpty()) {
            reader->setCacheDir(cacheDir);
            reader->setUseCache(true);
        }
    }
    reader->setUrl(item->url);
    reader->start();
    // Nothing after start(): its slots may have destroyed the item, the
    // player and this manager.
}

void DownloadManager::cancel(PlaylistItem* item)
{
    if (!item || !item->graph())
        return;
    if (QUrlReader* reader = QUrlReader::fromNode(item->graph()->node("reader")))
        reader->cancel();
}
