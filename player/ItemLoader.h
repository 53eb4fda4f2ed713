#pragma once

#include "CacheSettings.h"
#include "Playlist.h"

#include <QString>

#include <functional>
#include <memory>

class CallView;
class HostEvents;
class ItemSpans;
class PlaybackSession;
class QObject;
class Recording;
class RecordingDownload;
class SoundOutput;
struct DownloadOutcome;

// Moves between the playlist's items and loads the current one: the only
// place the current item changes, its download starts, its progress and
// end are taken in, and it is left again (its recording, download, sound
// and views going with it). A scan's items and its failures are kept here
// too. Only the current item is ever downloaded.
//
// Ownership: the playlist's items own their downloads; this part shares
// the current recording with the view and the sound. The other parts are
// the player's and outlive it.
// Threads: GUI thread only. The download's signals arrive through the
// player's entry points, which hold the outbox open.
class ItemLoader {
public:
    // How the player takes a download's signals in: each opens the outbox
    // and calls back here.
    struct Entry {
        std::function<void(qint64, qint64)> progress;
        std::function<void(const QString&)> stateText;
        std::function<void()> waiting;
        std::function<void()> finished;
    };

    ItemLoader(QObject* context, Playlist& playlist, PlaybackSession& session, CallView& view, SoundOutput& sound,
               HostEvents& events);
    ~ItemLoader();

    void setEntry(Entry entry) { m_entry = std::move(entry); }
    CacheSettings& cache() { return m_cache; }
    const CacheSettings& cache() const { return m_cache; }

    // The recording of the current item, or null.
    const std::shared_ptr<Recording>& recording() const { return m_recording; }
    bool hasAudio() const;
    // Seconds of the current recording's first leg; 0 without one.
    double decodedLength() const;
    // Seconds of the whole call as far as known: the length read from the
    // end of the file where its bytes can be read by range, else (and once
    // the transfer ended) the decoded length. For showing only: what
    // plays, stalls and stops goes by decodedLength().
    double callLength() const;
    QString downloadingItem() const;
    // Counts the transfers started, cancelled or released: news raised
    // under one serial is stale under another.
    quint64 transferSerial() const { return m_transferSerial; }
    QString failure() const;

    // Switches to the item at `entry` (the end position meaning the first).
    void playItem(Playlist::Entry entry);
    void add(const QString& url);
    void remove(const QString& url);
    void clear();
    // The next and previous item, as a host's gotoNext() and gotoPrevious()
    // (and the window's keys) ask: at the end of the list in StopAtEnd
    // mode, and on a list of one, they leave the item where it is.
    void gotoNext();
    void gotoPrevious();
    // On to the next item after one that ended (a scan's included).
    void advance();
    // Items that failed are passed over by the moves above and by a
    // failure met on the way, which moves on in the same direction; an
    // item chosen by name stays even when it fails. Off by default, as a
    // host of the control has it.
    void setSkipFailed(bool on) { m_skipFailed = on; }
    void gotoIndex(int n);
    void gotoItem(const QString& url);
    void scanList(const QString& urls);
    // An item whose download ended short of its end is fetched anew.
    void reloadCurrent() { playItem(m_playlist.current()); }
    void cancelDownload();
    // Releases every item's download (the player goes).
    void releaseAll();
    // A seek waits for audio past what has been decoded: where the server
    // does not serve ranges, the host is told that it waits for the
    // download (once per transfer).
    void seekWaits();
    // Sound started: the scan's run of failures is over.
    void soundStarted() { m_scanFailures = 0; }

    // The download's signals, or a host's calls of the same slots.
    void progress(qint64 done, qint64 total);
    void stateText(const QString& text);
    void waiting();
    void finished();

private:
    void download(Playlist::Entry entry);
    // Opens the item's bytes for reading by range beside `d`, where they
    // can be, and probes the call's length.
    void openRanges(const std::shared_ptr<RecordingDownload>& d);
    void tellNotSeekable();
    // Leaving an item: its recording, download, progress and views go.
    void discardCurrent();
    void release(Playlist::Entry entry);
    void eraseEntry(Playlist::Entry entry);
    // Nothing to play in the item that ended: why, as the host is told.
    DownloadOutcome outcomeOf(Playlist::Entry entry) const;
    // A scan moves on past an item that cannot be played, unless every
    // item of the list has failed in a row.
    void skipFailedScanItem();
    // The item reached by a move failed: on to the next one that may play.
    void moveOnPastFailure();
    // Moves by `direction` as gotoNext() and gotoPrevious() do.
    void step(int direction);

    QObject* m_context;
    Playlist& m_playlist;
    PlaybackSession& m_session;
    CallView& m_view;
    SoundOutput& m_sound;
    HostEvents& m_events;
    CacheSettings m_cache;
    Entry m_entry;
    std::shared_ptr<Recording> m_recording;
    // The downloading item's bytes read by range, when they can be, and
    // the transfers a seek far past the download starts.
    std::unique_ptr<ItemSpans> m_spans;
    // The current transfer's server said it serves no ranges; a seek waits
    // past the decoded audio; the host was told what that means.
    bool m_notSeekable = false;
    bool m_seekWaiting = false;
    bool m_notSeekableTold = false;
    // Items of a scan that failed one after the other.
    int m_scanFailures = 0;
    quint64 m_transferSerial = 0;
    bool m_skipFailed = false;
    // The direction of the last move by next or previous, 0 after a move
    // by name: a failure met on the way moves on in it.
    int m_direction = 0;
};
