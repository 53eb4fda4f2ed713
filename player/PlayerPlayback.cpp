#include "Player.h"

#include "PlayerDataDelegate.h"

#include "audio/WavDevice.h"
#include "plot/FormatTime.h"
#include "plot/LinearPlot.h"
#include "plot/VBarGraphCursor.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

void Player::releaseDelegate()
{
    if (!m_wavDevice->delegate)
        return;
    // The stream reads the delegate until it is closed.
    m_wavDevice->reset();
    delete m_wavDevice->delegate;
    m_wavDevice->delegate = nullptr;
    m_deviceNeedsStart = false;
}

void Player::internalPlay()
{
    if (m_currentEntry == m_playlist.end())
        return;
    QPointer<Player> alive(this);

    if (m_active) {
        // Paused or stalled. A stalled delegate has handed out the last
        // chunk there was and stays at the end of the plot however much it
        // grows since: only a seek brings it back to the audio.
        const bool stalled = m_autoStart;
        m_autoStart = false;
        if (m_deviceNeedsStart) {
            m_deviceNeedsStart = false;
            m_wavDevice->start();
        } else {
            m_wavDevice->restart();
        }
        if (m_pendingSeek > 0)
            setPosition(m_pendingSeek * 1000);
        else if (stalled)
            // Stalled within a tenth of a second of the decoded end, maybe
            // just past it: back to the start of the second being played.
            setPosition(std::min(m_position, int(callPlot() ? callPlot()->duration() * 1000 : 0)));
    } else if (m_currentEntry != m_downloadEntry && m_currentEntry->percent < 100) {
        playItem(m_currentEntry);
        if (!alive)
            return;
    } else if (LinearPlot* call = callPlot()) {
        // A delegate left from a failed start would keep an open stream
        // reading it.
        releaseDelegate();
        m_wavDevice->delegate = new PlayerDataDelegate([this](int ms) { updateCursor(ms); }, call,
                                                       callPlot(QStringLiteral("call2")));
        if (m_wavDevice->start()) {
            m_controlFlags &= ~ControlPanDomain;
            m_active = true;
            m_autoStart = false;
            m_drawFlags |= DrawCursor;
            repaint();
            if (m_pendingSeek > 0)
                setPosition(m_pendingSeek * 1000);
        } else {
            releaseDelegate();
            emit status(QStringLiteral("Failed to start sound device"));
        }
    }

    if (alive && m_currentEntry != m_playlist.end())
        emit nowPlaying(m_currentEntry->url);
}

void Player::internalPause()
{
    m_wavDevice->pause();
    m_controlFlags |= ControlPanDomain;
    repaint();
    emit paused();
}

void Player::internalStop()
{
    if (m_active) {
        m_drawFlags &= ~DrawCursor;
        m_active = false;
        m_autoStart = false;
        m_fromDomain = 0.0;
        m_toDomain = m_zoomWidth;
        repaint();
        releaseDelegate();
        m_position = 0;
        emit nowPlaying(QString());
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
    internalStop();
}

void Player::setPosition(int ms)
{
    LinearPlot* call = callPlot();
    PlayerDataDelegate* d = delegate();
    if (!call || !d) {
        m_pendingSeek = ms / 1000;
        return;
    }
    if (ms < 0)
        ms = 0;
    if (call->duration() < ms * 0.001) {
        internalPause();
        m_pendingSeek = ms / 1000;
        m_autoStart = true;
        return;
    }
    m_pendingSeek = 0;
    const bool running = !m_wavDevice->stopped;
    // Stopped rather than only paused, the device forgets the audio it had
    // taken and the time it had counted: what follows starts at the seek.
    m_wavDevice->stop();
    d->seekSeconds(ms / 1000);
    if (running) {
        m_wavDevice->start();
    } else {
        m_deviceNeedsStart = m_active;
        updateCursor(d->startOffsetMs(), true);
    }
}

void Player::seek(int p)
{
    setPosition(p * 1000);
    updateCursor(p * 1000, true);
}

void Player::bumpForward()
{
    setPosition(m_position + 10000);
}

void Player::bumpBackward()
{
    setPosition(m_position - 5000);
}

void Player::timeClicked(double x)
{
    if (m_active)
        setPosition(int(x * 1000));
}

void Player::updateCursor(int pos, bool jump)
{
    LinearPlot* call = callPlot();
    if (!call)
        return;
    const double t = pos * 0.001;
    const double len = call->duration();
    setMaxDomain(len);
    m_playCursor->setPosition(t);

    double w = m_toDomain - m_fromDomain;
    if (w < m_zoomWidth)
        w = m_zoomWidth;
    if (jump || (!m_scrollDragging && (m_maxDomain > m_toDomain || t < m_fromDomain || t > m_toDomain))) {
        m_fromDomain = t - w * 0.5;
        m_toDomain = m_fromDomain + w;
        if (m_toDomain > m_maxDomain)
            m_toDomain = m_maxDomain;
    }

    m_position = pos;
    repaint();
    emit playTime(formatTime(t), formatTime(len));

    QPointer<Player> alive(this);
    if (std::abs(t - len) < 0.1) {
        if (m_currentEntry == m_downloadEntry) {
            internalPause();
            m_autoStart = true;
        } else {
            gotoNext();
            if (!alive)
                return;
        }
    }
    if (m_playMode == u"ScanMode" && m_stopAt < m_position) {
        gotoNext();
        if (!alive)
            return;
    }
    if (m_playMode == u"playFor" && m_stopAt < m_position) {
        m_playMode = QStringLiteral("NormalMode");
        internalPause();
    }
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
    m_stopAt = (start + dur) * 1000;
    m_pendingSeek = start;
    QPointer<Player> alive(this);
    if (entry != m_currentEntry)
        playItem(entry);
    else
        internalPlay();
    if (alive)
        setPosition(start * 1000);
}

void Player::scanList(const QString& urls, int secs)
{
    m_playMode = QStringLiteral("ScanMode");
    m_stopAt = secs * 1000;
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

    if (!m_active && m_downloadEntry == m_playlist.end())
        internalPlay();
}
