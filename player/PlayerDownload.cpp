#include "Player.h"

#include "ItemDownload.h"

#include "plot/LinearPlot.h"
#include "reader/QUrlReader.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

namespace {

// done / total as a whole percentage, truncated; a size the reader gets
// wrong (a file over 2 GiB reports its low 32 bits) stays within 0..100.
int percentOf(double part, double whole)
{
    if (!(whole > 0))
        return 0;
    const double p = std::trunc(part / whole * 100);
    return int(std::clamp(p, 0.0, 100.0));
}

// len / need as a whole percentage (above 100 possible), truncated.
int bufferedPercent(double len, int need)
{
    if (need <= 0)
        return len > 0 ? 100 : 0;
    const double p = std::trunc(len / need * 100);
    return int(std::clamp(p, 0.0, 1e9));
}

} // namespace

void Player::download(Entry entry)
{
    if (entry == m_downloadEntry)
        return;
    m_downloadEntry = entry;
    if (entry == m_playlist.end())
        return;
    if (entry->percent != 0) {
        // Nothing will run, so nothing will complete.
        m_downloadEntry = m_playlist.end();
        return;
    }
    // Set before the transfer starts: a local file is read to its end
    // inside it, and playback is to begin while it is read.
    m_autoStart = true;
    m_downloadManager.download(&*entry);
    // Nothing after this: the player may be gone.
}

void Player::cancelDownload()
{
    if (m_downloadEntry == m_playlist.end())
        return;
    if (!m_downloadEntry->download) {
        m_downloadEntry = m_playlist.end();
        return;
    }
    m_cancelled = true;
    m_downloadManager.cancel(&*m_downloadEntry);
}

bool Player::takesReaderSignal() const
{
    if (m_downloadEntry == m_playlist.end())
        return false;
    // A reader other than the running download's is late; a call from the
    // host (or any other sender) is taken.
    const auto* reader = qobject_cast<const QUrlReader*>(sender());
    return !reader || !m_downloadEntry->download || reader == m_downloadEntry->download->reader();
}

void Player::downloadStatus(int done, int total)
{
    if (!takesReaderSignal())
        return;
    ItemDownload::Hold hold(m_downloadEntry->download);
    QPointer<Player> alive(this);
    const QString url = m_downloadEntry->url;
    if (total == -1) {
        emit downloading(url, QStringLiteral("streaming"), 0);
    } else {
        const int percent = percentOf(done, total);
        m_downloadEntry->percent = percent;
        emit downloading(url, QStringLiteral("downloading"), percent);
    }
    if (!alive)
        return;

    LinearPlot* call = callPlot();
    if (!call)
        return;
    const double len = call->duration();
    setMaxDomain(len);

    if (m_downloadEntry == m_currentEntry && len > requiredLength()) {
        if (!m_autoStart)
            return;
        internalPlay();
        if (!alive)
            return;
    }
    if (m_autoStart)
        emit downloading(url, QStringLiteral("buffering"), bufferedPercent(len, requiredLength()));
}

void Player::downloadState(const QString& s)
{
    if (!takesReaderSignal())
        return;
    ItemDownload::Hold hold(m_downloadEntry->download);
    emit status(s);
}

void Player::downloadComplete()
{
    if (!takesReaderSignal())
        return;
    ItemDownload::Hold hold(m_downloadEntry->download);
    const QString url = m_downloadEntry->url;
    m_downloadEntry = m_playlist.end();
    if (m_cancelled) {
        m_cancelled = false;
        return;
    }
    QPointer<Player> alive(this);
    emit downloading(url, QStringLiteral("complete"), 0);
    if (!alive)
        return;
    LinearPlot* call = callPlot();
    if (!call)
        return;
    const double len = call->duration();
    if (len > requiredLength()) {
        setMaxDomain(len);
        if (m_autoStart)
            internalPlay();
    }
}

void Player::downloadWaiting()
{
    if (!takesReaderSignal())
        return;
    ItemDownload::Hold hold(m_downloadEntry->download);
    emit status(QStringLiteral("Waiting on retrieval"));
}
