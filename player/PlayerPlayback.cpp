#include "Player.h"

#include "PlayerDataDelegate.h"

#include "audio/WavDevice.h"
#include "plot/FormatTime.h"
#include "plot/TimeText.h"
#include "plot/VBarGraphCursor.h"
#include "recording/PcmStore.h"

#include <QPointer>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// Seconds as milliseconds, kept within int: a host may pass any int.
int toMs(qint64 seconds)
{
    return int(std::clamp<qint64>(seconds * 1000, INT_MIN, INT_MAX));
}

QString formatEventTime(double t)
{
    return TimeText::eventTime(t);
}

int clampedSum(qint64 a, qint64 b)
{
    return int(std::clamp<qint64>(a + b, INT_MIN, INT_MAX));
}

} // namespace

// The playback state's transitions, each made only through setState():
//   Idle      -> Buffering  a download of the current item starts
//   Buffering -> Playing    enough is decoded, or the download completed
//   Buffering -> Idle       stop, leaving the item
//   Playing   -> Paused     pause(), the end of a playFor
//   Playing   -> Stalled    the cursor reached the decoded end while the
//                           item downloads, or a seek went past it
//   Paused    -> Playing    play()
//   Paused    -> Stalled    a seek past the decoded end
//   Stalled   -> Playing    more audio arrived, the download completed, play()
//   Stalled   -> Paused     pause()
//   any       -> Idle       stop(), clear(), leaving the item
void Player::setState(PlaybackState next)
{
    m_state = next;
}

void Player::releaseDelegate()
{
    if (!m_delegate)
        return;
    // The device closes the stream before it deletes the delegate.
    m_wavDevice->releaseDelegate();
    m_delegate = nullptr;
}

void Player::internalPlay()
{
    if (m_currentEntry == m_playlist.end())
        return;
    QPointer<Player> alive(this);
    const bool wasPlaying = m_state == PlaybackState::Playing;

    if (isActive()) {
        // A stalled delegate has handed out the last chunk there was and
        // stays at the end of the leg however much it grows since: only a
        // seek brings it back to the audio.
        const bool stalled = m_state == PlaybackState::Stalled;
        m_wavDevice->restart();
        setState(PlaybackState::Playing);
        if (hasPendingSeek())
            setPosition(pendingSeekTarget());
        else if (stalled)
            // Stalled within a tenth of a second of the decoded end, maybe
            // just past it: on from where it stood, within the audio.
            setPosition(std::min(m_position, int(decodedLength() * 1000)));
    } else if (m_currentEntry != m_downloadEntry && m_currentEntry->percent < 100) {
        playItem(m_currentEntry);
        if (!alive)
            return;
    } else if (hasAudio()) {
        // A delegate left from a failed start would keep an open stream
        // reading it.
        releaseDelegate();
        auto delegate = std::make_unique<PlayerDataDelegate>(m_recording->leg(0), m_recording->leg(1));
        m_delegate = delegate.get();
        m_wavDevice->setDelegate(std::move(delegate));
        updateSilence();
        applyListening();
        if (m_wavDevice->start()) {
            setState(PlaybackState::Playing);
            m_scanFailures = 0;
            storeFlags(drawFlags() | DrawCursor, controlFlags() & ~ControlPanDomain);
            repaint();
            if (hasPendingSeek())
                setPosition(pendingSeekTarget());
        } else {
            releaseDelegate();
            emit status(QStringLiteral("Failed to start sound device"));
        }
    }

    if (alive && m_currentEntry != m_playlist.end())
        emit nowPlaying(m_currentEntry->url);
    // Once as playback starts or resumes, not for a play() while playing.
    if (alive && !wasPlaying && m_state == PlaybackState::Playing)
        emit playing();
}

void Player::internalPause()
{
    m_wavDevice->pause();
    if (isActive())
        setState(PlaybackState::Paused);
    storeFlags(drawFlags(), controlFlags() | ControlPanDomain);
    repaint();
    emit paused();
}

void Player::stall()
{
    internalPause();
    if (isActive())
        setState(PlaybackState::Stalled);
}

void Player::internalStop()
{
    if (isActive()) {
        setState(PlaybackState::Idle);
        storeFlags(drawFlags() & ~DrawCursor, controlFlags());
        setFromDomain(0.0);
        setToDomain(m_zoomWidth);
        repaint();
        releaseDelegate();
        m_position = 0;
        m_playCursor->setPosition(0.0);
        m_passedEvent = -1;
        QPointer<Player> alive(this);
        emit nowPlaying(QString());
        if (!alive)
            return;
        emit stopped();
        if (!alive)
            return;
        reportPlayTime();
        if (!alive)
            return;
    } else {
        const bool waited = m_state != PlaybackState::Idle;
        setState(PlaybackState::Idle);
        if (m_downloadEntry != m_playlist.end())
            cancelDownload();
        // The wait for audio is over as well.
        if (waited)
            emit stopped();
        return;
    }
    if (m_downloadEntry != m_playlist.end())
        cancelDownload();
}

void Player::play()
{
    m_playMode = QStringLiteral("NormalMode");
    m_stopAt = 0;
    internalPlay();
}

void Player::pause()
{
    m_playMode = QStringLiteral("NormalMode");
    m_stopAt = 0;
    internalPause();
}

void Player::stop()
{
    m_playMode = QStringLiteral("NormalMode");
    m_stopAt = 0;
    m_pendingSeek = 0;
    m_pendingSeekMs = 0;
    internalStop();
}

void Player::setPosition(int ms)
{
    if (!hasAudio() || !m_delegate) {
        m_pendingSeek = ms / 1000;
        m_pendingSeekMs = ms;
        return;
    }
    if (ms < 0)
        ms = 0;
    const double len = decodedLength();
    if (len < ms * 0.001) {
        if (m_currentEntry == m_downloadEntry) {
            stall();
            m_pendingSeek = ms / 1000;
            m_pendingSeekMs = ms;
            return;
        }
        // Nothing more will arrive: the seek goes to the end, which the next
        // position report acts on.
        ms = int(std::floor(len * 1000));
    }
    m_pendingSeek = 0;
    m_pendingSeekMs = 0;
    // A seek back into the audio ends the wait for more of it.
    const bool resume = m_state == PlaybackState::Stalled;
    const bool running = m_wavDevice->isRunning();
    // Stopped rather than only paused, the device forgets the audio it had
    // taken and the time it had counted: what follows starts at the seek.
    m_wavDevice->stop();
    m_delegate->seekMilliseconds(ms);
    if (resume) {
        setState(PlaybackState::Playing);
        storeFlags(drawFlags(), controlFlags() & ~ControlPanDomain);
    }
    if (running || resume)
        m_wavDevice->start();
    // At once, not at the device's next report: a further seek or bump
    // counts from here.
    QPointer<Player> alive(this);
    updateCursor(m_delegate->startOffsetMs(), true);
    if (alive && resume)
        emit playing();
}

void Player::seek(int p)
{
    setPosition(toMs(p));
    updateCursor(toMs(p), true);
}

void Player::bumpForward()
{
    setPosition(clampedSum(m_position, 10000));
}

void Player::bumpBackward()
{
    setPosition(clampedSum(m_position, -5000));
}

void Player::timeClicked(double x)
{
    if (!isActive())
        return;
    // To the millisecond, and with the view held, so the cursor lands
    // where the click was.
    const bool inView = x >= fromDomain() && x <= toDomain();
    m_holdView = inView;
    QPointer<Player> alive(this);
    setPosition(int(std::clamp(std::round(x * 1000), double(INT_MIN), double(INT_MAX))));
    if (alive)
        m_holdView = false;
}

void Player::seekMilliseconds(int ms)
{
    QPointer<Player> alive(this);
    setPosition(ms);
    if (alive && !m_delegate)
        updateCursor(std::max(ms, 0), true);
}

void Player::seekBy(int deltaMs)
{
    seekMilliseconds(clampedSum(m_position, deltaMs));
}

void Player::setRepeatMode(int mode)
{
    if (mode == RepeatList || mode == StopAtEnd || mode == RepeatOne)
        m_repeatMode = mode;
}

void Player::updateCursor(int pos, bool jump)
{
    if (!hasAudio())
        return;
    const double t = pos * 0.001;
    const double len = decodedLength();
    const double was = m_playCursor->position();
    const double fromBefore = fromDomain();
    const double toBefore = toDomain();
    const double maxBefore = maxDomain();
    setMaxDomain(len);
    m_playCursor->setPosition(t);

    double w = toDomain() - fromDomain();
    if (w < m_zoomWidth)
        w = m_zoomWidth;
    const bool held = m_holdView && t >= fromDomain() && t <= toDomain();
    if (!held && (jump || (!isScrollDragging() && (maxDomain() > toDomain() || t < fromDomain() || t > toDomain())))) {
        // A view fitted to the call keeps showing all of it.
        const double from = m_fitWhole ? 0.0 : t - w * 0.5;
        if (m_fitWhole)
            w = std::max(len, 0.001);
        setFromDomain(from);
        setToDomain(std::min(from + w, maxDomain()));
    }

    m_position = pos;
    // A tick that leaves the window, the bounds and the overview as they
    // were only moves the cursor: the strip it crossed is all that changes.
    // A window that moved over the same bounds repaints the canvas, not the
    // scrollbar's overview.
    if (fromDomain() == fromBefore && toDomain() == toBefore && maxDomain() == maxBefore && !isOverviewDirty())
        updateCursorStrip(was, t);
    else if (toDomain() - fromDomain() == toBefore - fromBefore && maxDomain() == maxBefore && !isOverviewDirty())
        updateWindowMove();
    else
        update();
    QPointer<Player> alive(this);
    emit playTime(formatTime(t), formatTime(len));
    if (alive)
        announcePassedEvents(t, jump);
}

void Player::announcePassedEvents(double t, bool jump)
{
    if (!m_recording)
        return;
    const QList<EventData>& events = m_recording->events().events();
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
    QPointer<Player> alive(this);
    for (qsizetype i = std::max<qsizetype>(before + 1, 0); i <= at && alive; ++i) {
        const EventData e = events[i];
        emit nextEvent(formatEventTime(e.time), e.text);
    }
}

void Player::positionReported(int ms)
{
    QPointer<Player> alive(this);
    updateCursor(ms);
    updateSilence();
    reportSkips();
    if (alive)
        checkStopPoints();
}

void Player::checkStopPoints()
{
    if (!hasAudio())
        return;
    const double t = m_position * 0.001;
    // At or past the end: a report may come late, or after a seek to the
    // very end, and the device counts on through silence; at three times
    // the speed a report moves on 0.15 s.
    if (t > decodedLength() - 0.1) {
        if (m_currentEntry == m_downloadEntry) {
            stall();
        } else {
            itemEnded();
            return;
        }
    }
    if (m_playMode == u"ScanMode" && m_stopAt < m_position) {
        gotoNext();
        return;
    }
    if (m_playMode == u"playFor" && m_stopAt < m_position) {
        m_playMode = QStringLiteral("NormalMode");
        internalPause();
    }
}

void Player::itemEnded()
{
    if (m_playMode == u"ScanMode" || m_repeatMode == RepeatList) {
        gotoNext();
    } else if (m_repeatMode == RepeatOne) {
        setPosition(0);
    } else if (m_currentEntry != m_playlist.end() && std::next(m_currentEntry) == m_playlist.end()) {
        // The end of the list: stopped, the audio kept for playing again.
        stop();
    } else {
        gotoNext();
    }
}

void Player::reportPlayTime()
{
    emit playTime(formatTime(m_position * 0.001), formatTime(decodedLength()));
}

void Player::playFor(int start, int dur)
{
    playEntryFor(m_playlist.empty() ? m_playlist.end() : std::prev(m_playlist.end()), start, dur);
}

void Player::playSegment(const QString& s, int start, int dur)
{
    Entry entry = findEntry(s);
    if (entry == m_playlist.end())
        entry = m_playlist.emplace(m_playlist.end(), s);
    playEntryFor(entry, start, dur);
}

void Player::playEntryFor(Entry entry, int start, int dur)
{
    m_playMode = QStringLiteral("playFor");
    m_stopAt = toMs(qint64(start) + dur);
    m_pendingSeek = start;
    m_pendingSeekMs = toMs(start);
    QPointer<Player> alive(this);
    if (entry != m_currentEntry)
        playItem(entry);
    else
        internalPlay();
    if (alive)
        setPosition(toMs(start));
}

void Player::scanList(const QString& urls, int secs)
{
    m_playMode = QStringLiteral("ScanMode");
    m_stopAt = toMs(secs);
    m_scanFailures = 0;
    QStringList parts = urls.split(u',');

    if (m_playlist.empty() || m_currentEntry == m_playlist.end()) {
        while (!m_playlist.empty())
            eraseEntry(m_playlist.begin());
        for (const QString& part : parts)
            m_playlist.emplace_back(part);
        playItem(m_playlist.begin());
        return;
    }

    QStringList remembered;
    for (Entry e = m_playlist.begin(); e != m_playlist.end();) {
        Entry next = std::next(e);
        if (e != m_currentEntry) {
            releaseDownload(e);
            e->percent = 0;
            remembered << e->url;
            eraseEntry(e);
        }
        e = next;
    }

    qsizetype start = -1;
    const qsizetype own = parts.indexOf(m_currentEntry->url);
    if (own >= 0) {
        parts.removeAt(own);
        start = own < parts.size() ? own : 0;
    } else {
        m_currentEntry->removeWhenLeft = true;
    }
    if (start < 0) {
        start = 0;
        for (const QString& url : remembered) {
            const qsizetype at = parts.indexOf(url);
            if (at >= 0) {
                start = at;
                break;
            }
        }
    }
    for (qsizetype i = 0; i < parts.size(); ++i)
        m_playlist.emplace_back(parts[(start + i) % parts.size()]);

    if (!isActive() && m_downloadEntry == m_playlist.end())
        internalPlay();
}
