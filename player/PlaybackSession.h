#pragma once

#include "PlayMode.h"
#include "Playlist.h"
#include "PlaybackStateMachine.h"

#include <QString>

#include <optional>

class CallView;
class HostEvents;
class ItemLoader;
class SoundOutput;

// Playback of the current item: the state machine, what play() is for
// (the play mode and where a playFor or a scan stops), the one seek that
// waits for audio, the play position as the sound device reports it, and
// what each report sets off (the cursor, the play time, the events passed,
// the end of the audio and the stop points).
//
// The status events before and after the position are found by
// EventSteps; the session only seeks there.
//
// The host's events that follow from a change of state (playing() on
// entering Playing, stopped() when a stop ends playback or the wait for
// it) are raised in one place, the state machine's listener.
//
// Ownership: holds the player's other parts by reference; they outlive it.
// Threads: GUI thread only.
class PlaybackSession {
public:
    PlaybackSession(Playlist& playlist, SoundOutput& sound, CallView& view, HostEvents& events);
    void setLoader(ItemLoader* loader) { m_loader = loader; }

    PlaybackState state() const { return m_machine.state(); }
    bool isActive() const { return m_machine.isActive(); }
    // Buffering or stalled: playback waits for audio.
    bool isWaiting() const;
    int position() const { return m_position; }

    const PlayPlan& plan() const { return m_plan; }
    PlayPlan& plan() { return m_plan; }
    void setMinPlayLength(int seconds) { m_minPlayLength = seconds; }
    // Seconds of decoded audio an automatic start waits for: two beyond a
    // pending seek, else the minimum play length.
    int requiredLength() const;
    // Whether enough lies decoded for a wait to end: for the first start,
    // more than the required length; for a seek that waits, two seconds
    // past its target; for a stall, the minimum play length ahead of the
    // position, so that playback that caught up with a slow download waits
    // once instead of at every block.
    bool enoughDecoded() const;
    // How far the wait has got, in percent of what it waits for.
    int waitedPercent() const;

    void play();
    void pause();
    void stop();
    // Plays the current item: resumes it, opens the sound on its audio,
    // or (`mayFetch`) fetches anew an item whose transfer ended short of
    // its end, as a stream of unknown size always does.
    void internalPlay(bool mayFetch = true);
    void internalPause();
    void internalStop();
    // Moves playback to `ms`, or waits for the audio there; past the end of
    // a recording that is complete, to its end. True when playback (and
    // the cursor with it) moved; false when the seek waits.
    bool setPosition(int ms);
    void seek(int seconds);
    void seekMilliseconds(int ms);
    void seekBy(int deltaMs);
    // Moves playback `deltaMs` from the position (or waits for the audio
    // there), as bumpForward() and bumpBackward() do.
    void bump(int deltaMs);
    // A click on the waveform at `x` seconds, `inView` when it was inside
    // the window (which then holds still).
    void clicked(double x, bool inView);
    void playFor(int start, int seconds);
    void playSegment(const QString& url, int start, int seconds);
    void scanList(const QString& urls, int seconds);
    // The selection (played once, then paused), three seconds back, and
    // the status events before and after the position.
    void playSelection();
    void replay();
    void setLooping(bool on);

    // A position report of the sound device.
    void positionReported(int ms);
    // Moves the cursor (and the window after it) to `ms`; at once for a jump.
    void updateCursor(int ms, bool jump);
    // Says the play time as it stands, for the moments no position report
    // comes (paused, stalled, stopped, an item left).
    void reportPlayTime();

    // From the loader, as the current item's download goes.
    void downloadStarted();
    // The whole call's length was read from the file before it arrived:
    // the axis and the play time's total show all of it from now on.
    void callLengthFound();
    void audioArrived(bool current);
    void downloadFailed();
    void downloadCompleted(bool current);
    void itemLeft();

private:
    void onStateChanged(PlaybackState to, PlaybackEvent why);
    // Tells the host what the state changes since the last call mean:
    // stopped() for a stop that ended playback or the wait for it,
    // playing() for playback started or resumed. Called where each belongs
    // among the operation's other events.
    void tellStateNews();
    // Holds playback at the decoded end until more audio arrives.
    void stall();
    void checkStopPoints();
    // Plays `seconds` of the item at `entry` from second `start`, then
    // pauses.
    void playEntryFor(Playlist::Entry entry, int start, int seconds);
    // The end of a complete item was played: what follows is the repeat
    // mode's (a scan always moves on).
    void itemEnded();
    // nextEvent for each status event the cursor played through since the
    // last report; a jump only moves the mark.
    void announcePassedEvents(double t, bool jump);
    // Paused or stalled: the play time shown came from playback and no
    // report follows it.
    bool heldStill() const;
    // Moves playback to `seconds` exactly, not to a whole second.
    void seekExact(double seconds);
    // The length shown: the whole call's where known (ItemLoader::callLength).
    double shownLength() const;

    Playlist& m_playlist;
    SoundOutput& m_sound;
    CallView& m_view;
    HostEvents& m_events;
    ItemLoader* m_loader = nullptr;
    PlaybackStateMachine m_machine;
    PlayPlan m_plan;
    int m_minPlayLength = 10;
    int m_position = 0;
    qsizetype m_passedEvent = -1; // the last event at or before the cursor
    // What the state changes not yet told mean for the host.
    struct News {
        bool stopped = false;
        bool playing = false;
    } m_news;
};
