#pragma once

#include <QString>

#include <memory>

class ItemDownload;
class Recording;

// Builds the download of a recording: the URL reader "reader" into the Ogg
// splitter "ogg", completed by a RecordingAssembly into `recording`, with
// the cache settings handed to the reader. Starting it, and listening to the
// reader, is the caller's (the player, an export). Holds no state.
//
// GUI thread only.
namespace DownloadManager {

// `cacheDir` empty fetches the recording without a cache copy.
std::shared_ptr<ItemDownload> create(const QString& url, const QString& cacheDir,
                                     std::shared_ptr<Recording> recording);

} // namespace DownloadManager
