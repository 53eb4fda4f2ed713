#pragma once

#include <memory>
#include <string>

class DownloadGraphWatch;
class QObject;
class QUrlReader;

namespace fg {
class Graph;
}

// The download of one playlist item: the filter graph (which owns the URL
// reader and every node hung behind it) and the watch that completes the
// graph as streams are announced. Both are released together.
//
// Lifetime: shared, so that whoever has the reader on its stack (the file
// loop inside the reader's start(), a player slot run by one of its
// signals) keeps the graph alive until it has returned; the item's
// reference is only one of them. Once cut off from its item with detach(),
// a download delivers nothing more to anybody.
// GUI thread only.
class ItemDownload {
public:
    explicit ItemDownload(const std::string& graphName);
    ~ItemDownload();

    ItemDownload(const ItemDownload&) = delete;
    ItemDownload& operator=(const ItemDownload&) = delete;

    fg::Graph* graph() const { return graph_.get(); }
    DownloadGraphWatch* watch() const { return watch_.get(); }
    // Installs the watch as the graph's observer.
    void setWatch(std::unique_ptr<DownloadGraphWatch> watch);
    QUrlReader* reader() const;

    // Disconnects the reader from `receiver`, cancels the transfer (no more
    // data enters the graph) and turns the watch away from its item.
    void detach(QObject* receiver);
    bool detached() const { return detached_; }

    // Holds a download across a slot run by one of its reader's signals.
    // When the hold is the last reference, the reader is still on the stack
    // (it goes on after its signal returns), so the download is released
    // from the event loop instead.
    class Hold {
    public:
        explicit Hold(std::shared_ptr<ItemDownload> download)
            : download_(std::move(download))
        {
        }
        ~Hold();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        std::shared_ptr<ItemDownload> download_;
    };

private:
    // The graph goes first: it points at the watch.
    std::unique_ptr<DownloadGraphWatch> watch_;
    std::unique_ptr<fg::Graph> graph_;
    bool detached_ = false;
};
