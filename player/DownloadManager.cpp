/*
 * Creates an unstarted download, logs its URL and, when a cache directory is given, makes the
 * reader use it.
 */
#include "DownloadManager.h"

#include "ItemDownload.h"

#include "reader/QUrlReader.h"

#include <QtDebug>

namespace DownloadManager {

std::shared_ptr<ItemDownload> create(const QString& url, const QString& cacheDir, std::shared_ptr<Recording> recording)
{
    auto download = std::make_shared<ItemDownload>(url, std::move(recording));
    qWarning("Download manager");
    // Latin-1 as in the graph's name, so other characters are replaced in the log.
    qWarning("url: %s", qUtf8Printable(QString::fromLatin1(url.toLatin1())));
    if (!cacheDir.isEmpty()) {
        QUrlReader* reader = download->reader();
        reader->setCacheDir(cacheDir);
        reader->setUseCache(true);
    }
    return download;
}

} // namespace DownloadManager
