#pragma once

#include <QString>

#include <memory>

class QObject;
class QUrlReader;
class Recording;
class RecordingAssembly;

namespace fg {
class Graph;
}

// The download of one recording: the filter graph (which owns the URL
// reader "reader" and every node hung behind it), the assembly that
// completes the graph into the recording as streams are announced, and the
// recording. Built by DownloadManager; no widget takes part.
//
// The recording learns the transfer's progress and end from the reader
// before anybody else does (its connections are made first).
//
// Lifetime: shared, so that whoever has the reader on its stack (a slot run
// by one of its signals) keeps the graph alive until it has returned; the
// item's reference is only one of them. The recording is shared apart from
// it and may outlive it. Once cut off with detach(), a download delivers
// nothing more to anybody.
// GUI thread only.
class ItemDownload {
public:
    ItemDownload(const QString& url, std::shared_ptr<Recording> recording);
    ~ItemDownload();

    ItemDownload(const ItemDownload&) = delete;
    ItemDownload& operator=(const ItemDownload&) = delete;

    fg::Graph* graph() const { return graph_.get(); }
    QUrlReader* reader() const;
    RecordingAssembly* assembly() const { return assembly_.get(); }
    const std::shared_ptr<Recording>& recording() const { return recording_; }

    // Whether the bytes so far framed an Ogg page of any logical stream.
    bool foundOggStream() const;
    // Why what arrived cannot be played, judged from the recording as it
    // stands: "not an Ogg recording", "no voice stream"; empty once a voice
    // leg is there.
    QString contentFailure() const;

    // Starts the transfer.
    void start();
    // Disconnects the reader from `receiver`, cancels the transfer (no more
    // data enters the graph) and turns the assembly away from the recording.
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
    void followTransfer();

    std::shared_ptr<Recording> recording_;
    // The graph goes first: it points at the assembly.
    std::unique_ptr<RecordingAssembly> assembly_;
    std::unique_ptr<fg::Graph> graph_;
    QString failure_;
    bool detached_ = false;
};
