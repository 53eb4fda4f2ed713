#pragma once

#include "PlaybackState.h"
#include "Playlist.h"

#include "audio/ListeningSettings.h"
#include "plot/Graph.h"
#include "recording/Note.h"
#include "recording/Recording.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class CallShape;
class CallAnnotations;
class CallView;
class ItemLoader;
class Outbox;
class PlaybackSession;
class PlayerDataDelegate;
class QAccessibleEvent;
class QMouseEvent;
class SilenceMap;
class SoundOutput;
class WavDevice;
struct CallMeasures;
class Transcript;
class WaveformAnnouncer;

// The call player: a plot widget that keeps a playlist of recording URLs,
// downloads and decodes the current one into a Recording, plays it through
// the wave device while it still arrives, shows its waveform, status events
// and play cursor, and tells its host everything through its signals.
//
// The player is the face of its parts, each with its own state:
//   Playlist         the items, the current one, the repeat mode
//   ItemLoader       moves between items and loads the current one
//   PlaybackSession  the state machine, play modes, the waiting seek,
//                    the position and what its reports set off
//   SoundOutput      the wave device, its delegate, the listening tools
//   CallView         the views, cursor, window, hover and selection
//   CallAnnotations  the notes written on the current recording and its
//                    words (CallNotes, CallWords)
//   Outbox           the host's events, delivered once a call is done
// Its methods forward to them; every call from outside (a host's call, a
// sound report, a download's signal, a mouse event) holds the outbox open,
// so its events reach receivers only once the call is done with its change.
//
// The meta-object (signals, slots and properties, their order and their
// parameter names) is the face the embeddable control hands to its host
// unchanged.
//
// For a screen reader the waveform is a slider over the call
// (PlayerAccessible), whose changes WaveformAnnouncer says; the widget
// takes the keyboard focus, by Tab or by a click, and shows it with a
// frame.
//
// Ownership: the player owns its parts; the widget owns the views.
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
    // The notes came after the listening tools, and the call's measures
    // with them: a second generation, numbered after every member of the
    // first so that theirs stay as hosts know them.
    Q_CLASSINFO("AppendedProperties2", "notes")
    Q_CLASSINFO("AppendedSlots2", "addNote(double,double,QString)")
    Q_PROPERTY(QString notes READ notes WRITE setNotes)
    Q_PROPERTY(QString measures READ measures)
    // The words came after the measures: a third generation, numbered
    // after every member of the second (a property added to the second
    // would move its slots' identifiers).
    Q_CLASSINFO("AppendedProperties3", "transcript")
    Q_CLASSINFO("AppendedSlots3", "searchWords(QString)")
    Q_PROPERTY(QString transcript READ transcript WRITE setTranscript)

public:
    // What follows the end of a complete item outside a scan, as
    // setRepeatMode() takes it. A host of the control gets RepeatList: the
    // list wraps around.
    enum RepeatMode { RepeatList = Playlist::RepeatList, StopAtEnd = Playlist::StopAtEnd, RepeatOne = Playlist::RepeatOne };

    explicit Player(QWidget* parent = nullptr, Qt::WindowFlags f = {});
    ~Player() override;

    int position() const;
    QString wavformColor() const;
    bool debugFilter() const;
    bool useCache() const;
    QString cacheDir() const;
    // Where the next download keeps its cache copy when useCache is on;
    // empty fetches it without one. A subclass may confine cacheDir here.
    virtual QString downloadCacheDir() const;
    // Seconds of decoded audio an automatic start waits for: two beyond a
    // pending seek, else the minimum play length.
    int minlength() const;
    QString playMode() const;
    void setPlayMode(const QString& mode);
    QString currentItem() const;
    QString currentCdr() const;

    // Listening: content seconds per second of sound (0.5 to 3), the
    // master volume (a linear gain, 0 to 100 percent), silence skipping,
    // levelling, the legs' mix, and looping the selection.
    double playbackRate() const;
    int volume() const;
    bool skipSilence() const;
    bool levelling() const;
    bool bothEars() const;
    int soloLeg() const;
    bool looping() const;
    const ListeningSettings& listening() const;
    const SilenceMap& silenceMap() const;

    // The current call's measures (talk, silences, overtalk, hold, loudness)
    // as one JSON document, compact; empty until the call has arrived whole
    // and been measured, which `measured` tells.
    QString measures() const;
    // The same measures, or null.
    std::shared_ptr<const CallMeasures> callMeasures() const;
    // The measured spans as a lane above the waveform, once measured; off
    // by default (a host of the control has no lane).
    void setSpansLane(bool on);
    bool spansLane() const;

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
    Q_INVOKABLE int repeatMode() const;
    // The queue passes over items that failed, and a failure met by a
    // move or at the end of an item moves on; off for a host of the
    // control, whose failed item stays current.
    void setSkipFailedItems(bool on);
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

    // The current recording's notes as JSON (see NoteFormats), "[]"
    // without a recording. Setting them replaces them all, with no event
    // per note; a text that is not wholly right is refused, the notes
    // left as they were, and a status event says why ("notes refused:
    // note 2: "from" is not a number"). The notes go with the recording
    // when the item changes.
    QString notes() const;
    void setNotes(const QString& json);
    // For a host that shares the player's process (the window): the same
    // changes with the tag and colour, their reason on a refusal (and no
    // status event), the last ones undone, the notes as WebVTT, and the
    // note under a widget point (0 for none).
    const NoteList* noteList() const;
    int insertNote(const Note& note, QString* error = nullptr);
    bool updateNote(const Note& note, QString* error = nullptr);
    bool deleteNote(int id, QString* error = nullptr);
    bool setNotesJson(const QString& json, QString* error = nullptr);
    bool undoNotes();
    bool canUndoNotes() const;
    QByteArray notesWebVtt() const;
    int noteAt(QPoint pos) const;

    // The current recording's words as JSON (Transcript's shape), an
    // empty transcript without a recording or words. Setting it replaces
    // the words whole; a text that is not a transcript is refused, the
    // words left as they were, and a status event says why ("transcript
    // refused: legs[0].words[3]: end 1.2 is before start 1.5"). The words
    // go with the recording when the item changes.
    QString transcript() const;
    void setTranscript(const QString& json);
    // For a host that shares the player's process: the same words, and
    // whether the recogniser is running.
    const Transcript& words() const;
    bool isRecognisingWords() const;

    // For inspection.
    PlaybackState state() const;
    // The recording of the current item, or null.
    const std::shared_ptr<Recording>& recording() const;
    QStringList playlistUrls() const;
    bool isActive() const;
    int pendingSeek() const;
    int stopAt() const;
    double zoomWidth() const;
    // URL of the item being downloaded, or empty.
    QString downloadingItem() const;
    WavDevice* wavDevice() const;
    PlayerDataDelegate* dataDelegate() const;
    const Playlist::Items& playlist() const;
    // Where the waveform's accessibility events go in place of Qt's
    // accessibility, which sends none without an assistive technology;
    // null for Qt's again.
    void setAccessibilityOutlet(std::function<void(QAccessibleEvent*)> outlet);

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
    // A note was added, changed or removed by a call or a key (not by
    // setting `notes`); once each, in the order made.
    void noteAdded(int id);
    void noteChanged(int id);
    void noteRemoved(int id);
    // The current call's measures are ready.
    void measured();
    // The local recogniser finished: its words are now `transcript`.
    void wordsRecognised();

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
    // Notes on the current recording, times in seconds (to the
    // millisecond; from == to for a point). addNote returns the new note's
    // id, 0 when refused; changeNote keeps the note's tag and colour. A
    // refusal leaves the notes as they were and says why in a status
    // event.
    int addNote(double from, double to, const QString& text);
    bool changeNote(int id, double from, double to, const QString& text);
    bool removeNote(int id);
    // Selects the note's span and seeks to its start.
    bool selectNote(int id);
    // To the start of the current call's next silence or overtalk after
    // the play position, or the last one more than half a second before
    // it, as the steps through events go; nothing when there is none or
    // the call is not measured yet.
    void gotoNextSilence();
    void gotoPreviousSilence();
    void gotoNextOvertalk();
    void gotoPreviousOvertalk();
    // Where `query` is said in the current recording's words: its words in
    // a row on one leg, case folded, as a JSON array by time
    // ([{"leg":0,"from":12.34,"to":12.71,"text":"cancel"}]), then for a
    // query of one word what sounds like it (see CallWords::searchJson);
    // "[]" for none.
    QString searchWords(const QString& query);
    // Runs the local recogniser over the current recording once it has
    // arrived whole, on a worker; wordsRecognised follows, or a status
    // event says why not ("recogniseWords: the call has not arrived whole
    // yet"), and its progress comes as status events ("recognising words
    // 40%").
    void recogniseWords();
    void cancelRecognition();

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
    // The plot, and the focus frame over it.
    void paintEvent(QPaintEvent* e) override;

private:
    class Events;

    // The measures came back from their pass.
    void measuresReady();
    void stepThroughSpans(bool overtalk, bool forward);

    std::unique_ptr<Outbox> m_outbox;
    std::unique_ptr<Events> m_events;
    std::unique_ptr<Playlist> m_playlist;
    std::unique_ptr<SoundOutput> m_sound;
    std::unique_ptr<CallView> m_view;
    std::unique_ptr<PlaybackSession> m_session;
    std::unique_ptr<ItemLoader> m_loader;
    std::unique_ptr<CallAnnotations> m_annotations;
    std::unique_ptr<WaveformAnnouncer> m_announcer;
    // Last: it goes first, waiting for a pass still running.
    std::unique_ptr<CallShape> m_shape;
};
