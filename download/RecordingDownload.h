#pragma once

#include "download/DownloadOutcome.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

class QUrlReader;
class Recording;
class RecordingAssembly;

namespace fg {
class Graph;
}

// The download of one recording into a Recording: the filter graph named
// after the URL (which owns the URL reader "reader" and every node hung
// behind it) and the assembly that completes the graph as streams are
// announced. The one place a recording's graph is built; the player, the
// export, the event scan and the measuring commands all start here.
//
// With a cache directory, the copy of a transfer is kept only when what
// arrived decoded as a recording (a voice leg or a status stream).
//
// The recording learns the transfer's progress and end before anybody else
// (its connections are made first). finished() comes once, with the
// outcome as a value; a download cut off by cancel() delivers nothing more,
// finished() included.
//
// Ownership: the owner holds the download; the recording is shared apart
// from it and may outlive it. The reader is on the stack while it emits, so
// a download must not be destroyed from a slot its signals run: release it
// with releaseLater(), which frees it from the event loop.
// Threads: GUI thread only.
class RecordingDownload : public QObject {
    Q_OBJECT

public:
    struct Options {
        // Empty fetches the recording without a cache copy.
        QString cacheDir;
        // Worker threads that decode FLAC beside the graph, and above 0 a
        // worker for each Speex stream (for reading a whole recording, not
        // for playing one while it arrives).
        unsigned decodeThreads = 0;
        // Takes the status stream alone: no voice is decoded.
        bool eventsOnly = false;
        // Reads from this byte of the recording on (a seek past what has
        // arrived), `head`, its header pages (OggSeeker::head()), entering
        // the graph first; 0 reads it whole. A part is never kept as the
        // cache copy.
        qint64 startOffset = 0;
        QByteArray head;
        // With a start offset: the whole second of the call from which
        // this transfer places its audio (RecordingAssembly::setOrigin).
        // The transfer then leaves the recording's own transfer state to
        // its owner: it is one of several.
        uint32_t origin = 0;
    };

    RecordingDownload(const QString& url, std::shared_ptr<Recording> recording, const Options& options);
    RecordingDownload(const QString& url, std::shared_ptr<Recording> recording);
    ~RecordingDownload() override;

    // Frees `download` from the event loop (at once without one).
    static void releaseLater(std::shared_ptr<RecordingDownload> download);

    QString url() const { return m_url; }
    fg::Graph* graph() const { return m_graph.get(); }
    QUrlReader* reader() const;
    RecordingAssembly* assembly() const { return m_assembly.get(); }
    const std::shared_ptr<Recording>& recording() const { return m_recording; }

    // Returns before any byte is read: the reader works from the event loop.
    void start();
    // Cancels the transfer (no more data enters the graph), turns the
    // assembly away from the recording and silences every signal.
    void cancel();
    bool hasFinished() const { return m_finished; }
    // Valid once finished() was emitted.
    const DownloadOutcome& outcome() const { return m_outcome; }

    // Judged from the recording as it stands: "not an Ogg recording" before
    // any Ogg page, "no voice stream" without a leg; null once a leg is there.
    DownloadOutcome contentOutcome() const;

signals:
    // After every block: bytes so far and in all (-1 while unknown).
    void progress(qint64 done, qint64 total);
    // The reader's texts as they come, its failure's included.
    void stateText(const QString& text);
    // An interim response: the server is still retrieving the recording.
    void waiting();
    void finished(const DownloadOutcome& outcome);
    // Every voice leg of this transfer has met audio the recording holds
    // already: its owner may stop it. Emitted from inside the graph's run.
    void joined();

private:
    void onComplete();
    bool foundOggStream() const;

    QString m_url;
    std::shared_ptr<Recording> m_recording;
    // The graph goes first: it points at the assembly.
    std::unique_ptr<RecordingAssembly> m_assembly;
    std::unique_ptr<fg::Graph> m_graph;
    DownloadOutcome m_outcome;
    bool m_cancelled = false;
    bool m_finished = false;
    bool m_eventsOnly = false;
};
