#pragma once

#include "PlaybackState.h"
#include "PlaylistItem.h"
#include "SilenceMap.h"

#include "audio/ListeningSettings.h"

#include "plot/Graph.h"
#include "recording/Recording.h"

#include <QString>
#include <QStringList>

#include <list>
#include <memory>

class PlayerDataDelegate;
class QMouseEvent;
class VBarGraphCursor;
class WavDevice;

// The call player: a plot widget that keeps a playlist of recording URLs,
// downloads and decodes the current one into a Recording, plays it through
// the wave device while it still arrives, shows its waveform, status events
// and play cursor, and tells its host everything through its signals.
//
// The meta-object (signals, slots and properties, their order and their
// parameter names) is the face the embeddable control hands to its host
// unchanged.
//
// The playlist is circular with one end position: after the last item
// comes the end position, after it the first item. `currentEntry` and
// `downloadEntry` are positions in it, the end position meaning none. Only
// the current item is ever downloaded; leaving it throws its recording, its
// graph and its views away.
//
// Ownership: the player owns its playlist (and through it the current
// download), its wave device (a Qt child, which owns the data delegate) and
// its cursor; the widget owns the views; the recording is shared with the
// download, the views and the delegate.
// Threads: GUI thread only.
class Player : public Graph {
    Q_OBJECT
    Q_PROPERTY(int position READ position)
    Q_PROPERTY(QString wavformColor READ wavformColor WRITE setWavformColor)
    Q_PROPERTY(bool debugFilter READ debugFilter WRITE setDebugFilter)
    Q_PROPERTY(bool useCache READ useCache WRITE setUseCache)
    Q_PROPERTY(QString cacheDir READ cacheDir WRITE setCacheDir)
    Q_PROPERTY(int minlength READ minlength WRITE setMinPlayLength)
    Q_PROPERTY(QString playMode READ playMode WRITE setPlayMode)
    Q_PROPERTY(QString currentItem READ currentItem)
    Q_PROPERTY(QString currentCdr READ currentCdr)
    // The listening tools came later: their members follow every member
    // hosts knew before, which keep their identifiers.
    Q_CLASSINFO("AppendedProperties", "playbackRate")
    Q_CLASSINFO("AppendedSlots", "setPlaybackRate(double)")
    Q_PROPERTY(double playbackRate READ playbackRate WRITE setPlaybackRate)
    Q_PROPERTY(int volume READ volume WRITE setVolume)
    Q_PROPERTY(bool skipSilence READ skipSilence WRITE setSkipSilence)
    Q_PROPERTY(bool levelling READ levelling WRITE setLevelling)
    Q_PROPERTY(bool bothEars READ bothEars WRITE setBothEars)
    Q_PROPERTY(int soloLeg READ soloLeg WRITE setSoloLeg)
    Q_PROPERTY(bool looping READ looping WRITE setLooping)

public:
    using Playlist = std::list<PlaylistItem>;
    using Entry = Playlist::iterator;

    // What follows the end of a complete item outside a scan. A host of the
    // control gets RepeatList: the list wraps around.
    enum RepeatMode { RepeatList = 0, StopAtEnd = 1, RepeatOne = 2 };

    explicit Player(QWidget* parent = nullptr, Qt::WindowFlags f = {});
    ~Player() override;

    int position() const { return m_position; }
    QString wavformColor() const { return m_wavformColor; }
    bool debugFilter() const { return m_debugFilter; }
    bool useCache() const { return m_useCache; }
    QString cacheDir() const { return m_cacheDir; }
    // Where the next download keeps its cache copy when useCache is on;
    // empty fetches it without one. A subclass may confine cacheDir here.
    virtual QString downloadCacheDir() const { return m_cacheDir; }
    // Seconds of decoded audio an automatic start waits for: two beyond a
    // pending seek, else the minimum play length.
    int minlength() const;
    QString playMode() const { return m_playMode; }
    void setPlayMode(const QString& mode) { m_playMode = mode; }
    QString currentItem() const;
    QString currentCdr() const;

    // Listening: content seconds per second of sound (0.5 to 3), the
    // master volume (a linear gain, 0 to 100 percent), silence skipping,
    // levelling, the legs' mix, and looping the selection.
    double playbackRate() const { return m_listening.rate; }
    int volume() const;
    bool skipSilence() const { return m_skipSilence; }
    bool levelling() const { return m_listening.levelling; }
    bool bothEars() const { return m_listening.bothEars; }
    int soloLeg() const { return m_listening.solo; }
    bool looping() const { return m_looping; }
    const ListeningSettings& listening() const { return m_listening; }
    const SilenceMap& silenceMap() const { return m_silence; }

    // Switches to the item at `entry` (the end position meaning the first
    // item); the only way the current item changes.
    void playItem(Entry entry);

    void download(Entry entry);
    void cancelDownload();
    void internalPlay();
    void internalPause();
    void internalStop();
    // Moves playback to `ms`, or waits for the audio there; past the end of
    // a recording that is complete, to its end.
    void setPosition(int ms);

    // For a host that shares the player's process (the desktop window).
    // The control's dispatch interface does not offer them: its seeks stay
    // in whole seconds.
    //
    // Seeks to the millisecond, in any state: while nothing plays the seek
    // waits for playback as seek() does.
    Q_INVOKABLE void seekMilliseconds(int ms);
    // Seeks `deltaMs` from the position playback is at, or is headed for
    // after a seek not yet reported by the sound device.
    Q_INVOKABLE void seekBy(int deltaMs);
    Q_INVOKABLE void setRepeatMode(int mode);
    Q_INVOKABLE int repeatMode() const { return m_repeatMode; }
    // Shows the whole recording decoded so far.
    Q_INVOKABLE void fitWholeCall();
    // Why the current item cannot be played ("HTTP 404 Not Found", "not an
    // Ogg recording", "no voice stream"); empty while it can or may yet.
    QString failure() const;
    // The same for the item with this URL; empty for one not listed.
    Q_INVOKABLE QString failureOf(const QString& url) const;
    // The current recording's status events read so far, each as
    // [seconds, text]: the whole list at once, where a host hears them only
    // as the cursor passes.
    Q_INVOKABLE QVariantList statusEvents() const;

    // For inspection.
    PlaybackState state() const { return m_state; }
    // The recording of the current item, or null.
    const std::shared_ptr<Recording>& recording() const { return m_recording; }
    QStringList playlistUrls() const;
    bool isActive() const;
    int pendingSeek() const { return m_pendingSeek; }
    int stopAt() const { return m_stopAt; }
    double zoomWidth() const { return m_zoomWidth; }
    // URL of the item being downloaded, or empty.
    QString downloadingItem() const;
    WavDevice* wavDevice() const { return m_wavDevice; }
    PlayerDataDelegate* dataDelegate() const { return m_delegate; }
    const Playlist& playlist() const { return m_playlist; }

signals:
    void nowPlaying(const QString& item);
    void downloading(const QString& item, const QString& status, int percent);
    void status(const QString& s);
    void stopped();
    void paused();
    void playing();
    void playTime(const QString& now, const QString& total);
    void nextEvent(const QString& t, const QString& e);
    void mouseOver(const QString& e);
    void mouseOut();
    // Playback jumped over the silence from `from` to `to` (seconds).
    void silenceSkipped(double from, double to);

public slots:
    void clear();
    void add(const QString& s);
    void remove(const QString& s);
    void gotoNext();
    void gotoPrevious();
    void gotoIndex(int);
    void gotoItem(const QString&);
    void scanList(const QString& urls, int secs);
    void play();
    void stop();
    void pause();
    void seek(int p);
    void bumpForward();
    void bumpBackward();
    void playFor(int start, int dur);
    void playSegment(const QString& s, int start, int dur);
    void zoomIn();
    void zoomOut();
    void setWavformColor(const QString& c);
    void setDebugFilter(bool d);
    void downloadStatus(int, int);
    void downloadState(const QString& s);
    void downloadComplete();
    void downloadWaiting();
    void updateCursor(int, bool jump = false);
    void setMinPlayLength(int l);
    void setUseCache(bool c);
    void setCacheDir(const QString& d);
    void setPlaybackRate(double r);
    void setVolume(int v);
    void setSkipSilence(bool on);
    void setLevelling(bool on);
    void setBothEars(bool on);
    // -1 for none, else the leg heard alone.
    void setSoloLeg(int leg);
    // Loops the widget's selection once the play position is in it.
    void setLooping(bool on);
    // Percent, 0 to 200; leg 0 is "call", 1 "call2".
    void setLegVolume(int leg, int percent);
    int legVolume(int leg);
    void setLegMuted(int leg, bool muted);
    bool legMuted(int leg);
    // Plays the selection, then pauses (or loops it when looping).
    void playSelection();
    // Three seconds back, playing.
    void replay();
    // To the recording's first status event after the play position (the
    // last one more than half a second before it, so that repeated steps
    // go back through them); nothing when there is none.
    void gotoNextEvent();
    void gotoPreviousEvent();

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

protected slots:
    void timeClicked(double x);

protected:
    void mouseMoveEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;
    // Zooms around the pointer.
    void wheelEvent(QWheelEvent* e) override;

private:
    // Adds the views of the current recording as its streams appear.
    class Views : public RecordingObserver {
    public:
        explicit Views(Player* player)
            : m_player(player)
        {
        }
        void legAdded(int index) override;
        void eventStreamAdded() override;
        // Told once per text, as a status the host and the window show.
        void warningAdded(const QString& text) override;

    private:
        Player* m_player;
    };

    Entry nextEntry(Entry e);
    Entry previousEntry(Entry e);
    Entry findEntry(const QString& url);
    // Seconds of the current recording's first leg; 0 without one.
    double decodedLength() const;
    bool hasAudio() const;

    // The one place the playback state changes.
    void setState(PlaybackState next);
    // Holds playback at the decoded end until more audio arrives.
    void stall();
    // A position report of the sound device: the cursor follows, then the
    // end of the audio and the play modes' stop points are acted on.
    void positionReported(int ms);
    void checkStopPoints();
    // nextEvent for each status event the cursor played through since the
    // last report; a jump only moves the mark.
    void announcePassedEvents(double t, bool jump);
    // mouseOver and mouseOut as the pointer enters and leaves markers.
    void hoverMarkerAt(QPoint pos);
    // The end of a complete item was played: what follows is the repeat
    // mode's (a scan always moves on).
    void itemEnded();
    // A scan moves on past an item that cannot be played, unless every item
    // of the list has failed in a row.
    void skipFailedScanItem();
    // Sets the view's width to `width` seconds, keeping the world point
    // `anchor` where it is on the screen.
    void zoomAround(double width, double anchor);
    // Emits the play time as it stands, for the moments no position report
    // comes (paused, stalled, stopped, an item left).
    void reportPlayTime();
    // Paused or stalled: the play time shown came from playback and no
    // report follows it.
    bool heldStill() const { return m_state == PlaybackState::Paused || m_state == PlaybackState::Stalled; }

    // Hands the listening settings, the loop and the skips to the delegate.
    void applyListening();
    void updateSilence();
    void reportSkips();
    // The selection as a loop, when it is a range within the audio.
    bool selectionRange(double* from, double* to);
    // Moves playback to `seconds` exactly, not to a whole second.
    void seekExact(double seconds);
    void clearListeningRange();

    // Leaving an item: its recording, graph, progress and views go.
    void discardCurrentDownload();
    // Releases the item's download, cut off from the player first; a
    // download still running at `downloadEntry` counts as ended.
    void releaseDownload(Entry entry);
    // Erases an item, releasing its download first; positions pointing at
    // it become the end position.
    void eraseEntry(Entry entry);
    void resetVerticalWindow();
    // Closes the sound stream and releases the delegate.
    void releaseDelegate();
    // A reader signal arriving now concerns the item being downloaded.
    bool takesReaderSignal() const;
    void onProgress(qint64 done, qint64 total);
    // Plays `dur` seconds of the item at `entry` from second `start`, then
    // pauses.
    void playEntryFor(Entry entry, int start, int dur);
    int requiredLength() const { return m_pendingSeek > 0 ? m_pendingSeek + 2 : m_minPlayLength; }
    // Where a pending seek goes, to the millisecond when it was given so.
    int pendingSeekTarget() const { return m_pendingSeekMs / 1000 == m_pendingSeek ? m_pendingSeekMs : m_pendingSeek * 1000; }
    bool hasPendingSeek() const { return m_pendingSeek > 0 || (m_pendingSeek == 0 && m_pendingSeekMs > 0); }
    // useCache is on but downloadCacheDir() refuses cacheDir: downloads go
    // uncached, which the host is told once per setting.
    bool cacheRefused() const;
    void tellCacheRefused();

    QString m_playMode;
    int m_position = 0;
    QString m_wavformColor = QStringLiteral("green");
    Playlist m_playlist;
    Entry m_currentEntry;
    Entry m_downloadEntry;
    PlaybackState m_state = PlaybackState::Idle;
    bool m_debugFilter = false;
    bool m_useCache = false;
    QString m_cacheDir;
    bool m_cacheRefusalTold = false;
    double m_zoomWidth = 10.0;
    // The view follows the whole call (fitWholeCall) until zoomed.
    bool m_fitWhole = false;
    // A click's seek leaves the view where it is.
    bool m_holdView = false;
    int m_minPlayLength = 10;
    int m_pendingSeek = 0;
    int m_pendingSeekMs = 0;
    int m_stopAt = 0;
    bool m_cancelled = false;
    int m_repeatMode = RepeatList;
    // Items of a scan that failed one after the other.
    int m_scanFailures = 0;
    WavDevice* m_wavDevice = nullptr;
    // Owned by the wave device while it plays the current recording.
    PlayerDataDelegate* m_delegate = nullptr;
    std::shared_ptr<Recording> m_recording;
    Views m_views {this};
    std::unique_ptr<VBarGraphCursor> m_playCursor;
    qsizetype m_passedEvent = -1; // the last event at or before the cursor
    qsizetype m_hoveredEvent = -1; // the marker under the pointer

    ListeningSettings m_listening;
    bool m_skipSilence = false;
    bool m_looping = false;
    SilenceMap m_silence;
    std::weak_ptr<Recording> m_silenceOf;
    QPointF m_pressPos {-1, -1};
};
