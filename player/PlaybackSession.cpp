#include "PlaybackSession.h"

#include "CallView.h"
#include "HostEvents.h"
#include "ItemLoader.h"
#include "Playlist.h"
#include "SoundOutput.h"

#include "audio/WavDevice.h"
#include "plot/FormatTime.h"
#include "plot/TimeText.h"
#include "recording/PcmStore.h"
#include "recording/Recording.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

constexpr int replayMs = 3000;

// Seconds as milliseconds, kept within int: a host may pass any int.
int toMs(qint64 seconds)
{
    return int(std::clamp<qint64>(seconds * 1000, INT_MIN, INT_MAX));
}

int clampedSum(qint64 a, qint64 b)
{
    return int(std::clamp<qint64>(a + b, INT_MIN, INT_MAX));
}

} // namespace

PlaybackSession::PlaybackSession(Playlist& playlist, SoundOutput& sound, CallView& view, HostEvents& events)
    : m_playlist(playlist)
    , m_sound(sound)
    , m_view(view)
    , m_events(events)
{
    m_machine.setListener([this](PlaybackState, PlaybackState to, PlaybackEvent why) { onStateChanged(to, why); });
}

void PlaybackSession::onStateChanged(PlaybackState to, PlaybackEvent why)
{
    if (to == PlaybackState::Playing) {
        m_news.playing = true;
    } else if (why == PlaybackEvent::Stopped) {
        m_news.stopped = true;
        m_news.playing = false;
    }
}

void PlaybackSession::tellStateNews()
{
    const News news = m_news;
    m_news = {};
    if (news.stopped)
        m_events.stopped();
    // Once as playback starts or resumes, not for a play() while playing.
    if (news.playing && m_machine.state() == PlaybackState::Playing)
        m_events.playing();
}

bool PlaybackSession::isWaiting() const
{
    return state() == PlaybackState::Buffering || state() == PlaybackState::Stalled;
}

bool PlaybackSession::heldStill() const
{
    return state() == PlaybackState::Paused || state() == PlaybackState::Stalled;
}

double PlaybackSession::shownLength() const
{
    return m_loader->callLength();
}

namespace {

// Seconds held from `t` on without a hole, or 0: a seek far past the
// download fills the legs in spans.
double heldAhead(const ItemLoader& loader, double t)
{
    return loader.recording() ? loader.recording()->heldAhead(t) : 0.0;
}

// The audio that plays from `t` on, measured from the call's start: the
// decoded length while the legs are whole, else the end of the span held
// at `t` (or `t` in a hole).
double heldTo(const ItemLoader& loader, double t)
{
    const double len = loader.decodedLength();
    if (t >= len)
        return len;
    const double ahead = heldAhead(loader, t);
    return ahead > 0 ? std::min(len, t + ahead) : t;
}

// No audio at `t` yet: past the decoded end, or in a hole.
bool missing(const ItemLoader& loader, double t)
{
    const double len = loader.decodedLength();
    return t > len || (t < len && heldAhead(loader, t) <= 0);
}

} // namespace

bool PlaybackSession::enoughDecoded() const
{
    if (state() == PlaybackState::Stalled && !m_plan.hasSeek()) {
        const double t = m_position * 0.001;
        return heldTo(*m_loader, t) - t >= m_minPlayLength;
    }
    const int required = requiredLength();
    // Counted from the call's start up to the seek point, from there on.
    const double from = m_plan.seekSeconds() > 0 ? m_plan.seekSeconds() : 0;
    return heldTo(*m_loader, from) > required;
}

int PlaybackSession::waitedPercent() const
{
    const double from = m_plan.seekSeconds() > 0 ? m_plan.seekSeconds() : 0;
    double have = heldTo(*m_loader, from);
    int need = requiredLength();
    if (state() == PlaybackState::Stalled && !m_plan.hasSeek()) {
        const double t = m_position * 0.001;
        have = heldTo(*m_loader, t) - t;
        need = m_minPlayLength;
    }
    if (need <= 0)
        return have > 0 ? 100 : 0;
    return int(std::clamp(std::trunc(have / need * 100), 0.0, 1e9));
}

int PlaybackSession::requiredLength() const
{
    return m_plan.seekSeconds() > 0 ? m_plan.seekSeconds() + 2 : m_minPlayLength;
}

// Transport

void PlaybackSession::internalPlay(bool mayFetch)
{
    if (!m_playlist.hasCurrent())
        return;
    // A seek that waited for its audio moves within the item playing: no
    // news of the item.
    const bool resumedAfterWait = isActive() && state() == PlaybackState::Stalled && m_plan.hasSeek();
    if (isActive()) {
        // A stalled delegate has handed out the last chunk there was and
        // stays at the end of the leg however much it grows since: only a
        // seek brings it back to the audio.
        const bool stalled = state() == PlaybackState::Stalled;
        m_sound.device()->restart();
        m_machine.apply(PlaybackEvent::Resumed);
        if (m_plan.hasSeek())
            setPosition(*m_plan.seekMs);
        else if (stalled)
            // Stalled within a tenth of a second of the decoded end, maybe
            // just past it: on from where it stood, within the audio.
            setPosition(std::min(m_position, int(heldTo(*m_loader, std::max(0.0, m_position * 0.001 - 0.2)) * 1000)));
    } else if (mayFetch && m_playlist.current() != m_playlist.downloading() && m_playlist.current()->percent < 100) {
        m_loader->reloadCurrent();
    } else if (m_loader->hasAudio()) {
        if (m_sound.open(m_loader->recording())) {
            m_machine.apply(PlaybackEvent::SoundStarted);
            m_loader->soundStarted();
            m_view.showPlaying();
            if (m_plan.hasSeek())
                setPosition(*m_plan.seekMs);
        } else {
            m_events.status(QStringLiteral("Failed to start sound device"));
        }
    }
    if (m_playlist.hasCurrent() && !resumedAfterWait)
        m_events.nowPlaying(m_playlist.current()->url);
    tellStateNews();
}

void PlaybackSession::internalPause()
{
    m_sound.device()->pause();
    m_machine.apply(PlaybackEvent::PauseAsked);
    m_view.showHeld();
    m_events.paused();
}

void PlaybackSession::stall()
{
    internalPause();
    m_machine.apply(PlaybackEvent::DecodedEndReached);
}

void PlaybackSession::internalStop()
{
    if (isActive()) {
        m_machine.apply(PlaybackEvent::Stopped);
        m_view.showStopped();
        m_view.resetWindow();
        m_sound.close();
        m_position = 0;
        m_passedEvent = -1;
        m_events.nowPlaying(QString());
        tellStateNews();
        reportPlayTime();
    } else {
        m_machine.apply(PlaybackEvent::Stopped);
        m_loader->cancelDownload();
        // The wait for audio is over as well.
        tellStateNews();
        return;
    }
    m_loader->cancelDownload();
}

void PlaybackSession::play()
{
    m_plan.setMode(PlayMode::Normal);
    m_plan.stopAt = 0;
    internalPlay();
}

void PlaybackSession::pause()
{
    m_plan.setMode(PlayMode::Normal);
    m_plan.stopAt = 0;
    internalPause();
}

void PlaybackSession::stop()
{
    m_plan.setMode(PlayMode::Normal);
    m_plan.stopAt = 0;
    m_plan.seekMs.reset();
    internalStop();
}

// Seeks

bool PlaybackSession::setPosition(int ms)
{
    if (!m_loader->hasAudio() || !m_sound.isOpen()) {
        m_plan.seekMs = ms;
        const double t = ms * 0.001;
        if (missing(*m_loader, t) && m_playlist.current() == m_playlist.downloading())
            m_loader->seekWaits();
        return false;
    }
    if (ms < 0)
        ms = 0;
    const double len = m_loader->decodedLength();
    // Past the end, or in a hole a seek far ahead left.
    if (missing(*m_loader, ms * 0.001)) {
        if (m_playlist.current() == m_playlist.downloading()) {
            stall();
            m_plan.seekMs = ms;
            m_loader->seekWaits();
            return false;
        }
        // Nothing more will arrive: the seek goes to the end, which the next
        // position report acts on.
        ms = int(std::floor(len * 1000));
    }
    m_plan.seekMs.reset();
    // A seek back into the audio ends the wait for more of it.
    const bool resume = state() == PlaybackState::Stalled;
    const bool running = m_sound.device()->isRunning();
    m_sound.seek(ms, running || resume);
    if (resume) {
        m_machine.apply(PlaybackEvent::Resumed);
        m_view.showResumed();
    }
    // At once, not at the device's next report: a further seek or bump
    // counts from here.
    updateCursor(m_sound.startOffsetMs(), true);
    if (resume)
        tellStateNews();
    return true;
}

void PlaybackSession::seek(int seconds)
{
    // A seek that waits shows where it is headed; one that moved playback
    // has placed the cursor, and said the play time, already.
    if (!setPosition(toMs(seconds)))
        updateCursor(toMs(seconds), true);
}

void PlaybackSession::seekMilliseconds(int ms)
{
    setPosition(ms);
    if (!m_sound.isOpen())
        updateCursor(std::max(ms, 0), true);
}

void PlaybackSession::seekBy(int deltaMs)
{
    seekMilliseconds(clampedSum(m_position, deltaMs));
}

void PlaybackSession::bump(int deltaMs)
{
    setPosition(clampedSum(m_position, deltaMs));
}

void PlaybackSession::clicked(double x, bool inView)
{
    if (!isActive())
        return;
    // To the millisecond, and with the view held, so the cursor lands
    // where the click was.
    m_view.setHoldView(inView);
    setPosition(int(std::clamp(std::round(x * 1000), double(INT_MIN), double(INT_MAX))));
    m_view.setHoldView(false);
}

void PlaybackSession::seekExact(double seconds)
{
    if (!m_sound.isOpen() || !m_loader->hasAudio())
        return;
    setPosition(int(std::lround(std::clamp(seconds, 0.0, m_loader->decodedLength()) * 1000)));
}

// The cursor and what it passes

void PlaybackSession::updateCursor(int pos, bool jump)
{
    if (!m_loader->hasAudio())
        return;
    const double t = pos * 0.001;
    const double len = shownLength();
    m_view.follow(t, len, jump);
    m_position = pos;
    m_events.playTime(formatTime(t), formatTime(len));
    announcePassedEvents(t, jump);
}

void PlaybackSession::announcePassedEvents(double t, bool jump)
{
    const std::shared_ptr<Recording>& recording = m_loader->recording();
    if (!recording)
        return;
    const QList<EventData>& events = recording->events().events();
    // The last event at or before the cursor.
    qsizetype at = m_passedEvent;
    if (at >= events.size())
        at = -1;
    while (at >= 0 && events[at].time > t)
        --at;
    while (at + 1 < events.size() && events[at + 1].time <= t)
        ++at;
    const qsizetype before = m_passedEvent;
    m_passedEvent = at;
    // A jump lands somewhere; only playing through an event passes it.
    if (jump || !isActive() || at <= before)
        return;
    for (qsizetype i = std::max<qsizetype>(before + 1, 0); i <= at; ++i)
        m_events.nextEvent(TimeText::eventTime(events[i].time), events[i].text);
}

void PlaybackSession::positionReported(int ms)
{
    updateCursor(ms, false);
    m_sound.updateSilence(m_loader->recording());
    if (const auto skip = m_sound.takeSkip())
        m_events.silenceSkipped(double(skip->from) / PcmStore::SampleRate, double(skip->to) / PcmStore::SampleRate);
    checkStopPoints();
}

void PlaybackSession::checkStopPoints()
{
    if (!m_loader->hasAudio())
        return;
    const double t = m_position * 0.001;
    // At or past the end: a report may come late, or after a seek to the
    // very end, and the device counts on through silence; at three times
    // the speed a report moves on 0.15 s.
    if (t > heldTo(*m_loader, t) - 0.1) {
        if (m_playlist.current() == m_playlist.downloading()) {
            stall();
        } else {
            itemEnded();
            return;
        }
    }
    if (m_plan.mode == PlayMode::Scan && m_plan.stopAt < m_position) {
        m_loader->advance();
        return;
    }
    if (m_plan.mode == PlayMode::PlayFor && m_plan.stopAt < m_position) {
        m_plan.setMode(PlayMode::Normal);
        internalPause();
    }
}

void PlaybackSession::itemEnded()
{
    if (m_plan.mode == PlayMode::Scan || m_playlist.repeatMode() == Playlist::RepeatList) {
        m_loader->advance();
    } else if (m_playlist.repeatMode() == Playlist::RepeatOne) {
        setPosition(0);
    } else if (m_playlist.hasCurrent() && std::next(m_playlist.current()) == m_playlist.end()) {
        // The end of the list: stopped, the audio kept for playing again.
        stop();
    } else {
        m_loader->advance();
    }
}

void PlaybackSession::reportPlayTime()
{
    m_events.playTime(formatTime(m_position * 0.001), formatTime(shownLength()));
}

// Play modes

void PlaybackSession::playFor(int start, int seconds)
{
    playEntryFor(m_playlist.last(), start, seconds);
}

void PlaybackSession::playSegment(const QString& url, int start, int seconds)
{
    Playlist::Entry entry = m_playlist.find(url);
    if (entry == m_playlist.end())
        entry = m_playlist.append(url);
    playEntryFor(entry, start, seconds);
}

void PlaybackSession::playEntryFor(Playlist::Entry entry, int start, int seconds)
{
    m_plan.setMode(PlayMode::PlayFor);
    m_plan.stopAt = toMs(qint64(start) + seconds);
    m_plan.seekMs = toMs(start);
    if (entry != m_playlist.current())
        m_loader->playItem(entry);
    else
        internalPlay();
    setPosition(toMs(start));
}

void PlaybackSession::scanList(const QString& urls, int seconds)
{
    // A page's script may pass anything: a list beyond these is refused
    // whole, before it costs memory or time.
    constexpr qsizetype maxText = 4 * 1024 * 1024;
    constexpr qsizetype maxItems = 10000;
    if (urls.size() > maxText || urls.count(u',') >= maxItems) {
        m_events.status(QStringLiteral("scanList refused: at most %1 recordings and %2 MiB of text")
                            .arg(maxItems)
                            .arg(maxText / (1024 * 1024)));
        return;
    }
    m_plan.setMode(PlayMode::Scan);
    m_plan.stopAt = toMs(seconds);
    m_loader->scanList(urls);
}

// Listening

void PlaybackSession::setLooping(bool on)
{
    m_view.setLooping(on, m_loader->decodedLength());
    m_sound.refreshLoop();
    if (m_view.looping() && isActive()) {
        const auto range = m_view.selectionRange(m_loader->decodedLength());
        const double t = m_position * 0.001;
        if (range && (t < range->first || t >= range->second))
            seekExact(range->first);
    }
}

void PlaybackSession::playSelection()
{
    const auto range = m_view.selectionRange(m_loader->decodedLength());
    if (!range)
        return;
    if (state() != PlaybackState::Playing)
        internalPlay();
    if (!isActive())
        return;
    if (!m_view.looping()) {
        // Pauses at the end of the selection, as playFor does.
        m_plan.setMode(PlayMode::PlayFor);
        m_plan.stopAt = int(std::lround(range->second * 1000));
    }
    seekExact(range->first);
}

void PlaybackSession::replay()
{
    const double target = std::max(0, m_position - replayMs) * 0.001;
    if (state() != PlaybackState::Playing)
        internalPlay();
    if (isActive())
        seekExact(target);
}

// The download of the current item

void PlaybackSession::downloadStarted()
{
    m_machine.apply(PlaybackEvent::DownloadStarted);
}

void PlaybackSession::callLengthFound()
{
    m_view.setLength(shownLength());
    // Said at once: playback may wait long for its first audio.
    reportPlayTime();
}

void PlaybackSession::audioArrived(bool current)
{
    m_view.setLength(shownLength());
    if (heldStill() && current)
        // No position report comes now to tell how much there is.
        reportPlayTime();
    if (current && isWaiting() && enoughDecoded())
        internalPlay();
}

void PlaybackSession::downloadFailed()
{
    m_machine.apply(PlaybackEvent::DownloadFailed);
}

void PlaybackSession::downloadCompleted(bool current)
{
    m_view.showComplete(m_loader->decodedLength());
    if (heldStill() && current)
        // The end of the data decoded the last of it.
        reportPlayTime();
    if (isWaiting())
        // However short, a complete recording plays: the required length
        // only holds back audio that is still arriving. What just arrived
        // is played, not fetched again, whatever its size was said to be.
        internalPlay(false);
}

void PlaybackSession::itemLeft()
{
    m_passedEvent = -1;
    m_position = 0;
}
