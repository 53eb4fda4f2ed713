#include "ItemDownload.h"

#include "DownloadGraphWatch.h"
#include "PlaylistItem.h"

#include "fgraph/Graph.h"
#include "reader/QUrlReader.h"

#include <QCoreApplication>
#include <QMetaObject>

fg::Graph* PlaylistItem::graph() const
{
    return download ? download->graph() : nullptr;
}

ItemDownload::ItemDownload(const std::string& graphName)
    : graph_(std::make_unique<fg::Graph>(graphName))
{
}

ItemDownload::~ItemDownload()
{
    graph_->watch = nullptr;
    graph_.reset();
}

void ItemDownload::setWatch(std::unique_ptr<DownloadGraphWatch> watch)
{
    watch_ = std::move(watch);
    graph_->watch = watch_.get();
}

QUrlReader* ItemDownload::reader() const
{
    return QUrlReader::fromNode(graph_->node("reader"));
}

void ItemDownload::detach(QObject* receiver)
{
    if (detached_)
        return;
    detached_ = true;
    if (watch_)
        watch_->detach();
    if (QUrlReader* r = reader()) {
        QObject::disconnect(r, nullptr, receiver, nullptr);
        r->cancel();
    }
}

ItemDownload::Hold::~Hold()
{
    if (!download_ || download_.use_count() > 1)
        return;
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, [last = std::move(download_)] {}, Qt::QueuedConnection);
}
