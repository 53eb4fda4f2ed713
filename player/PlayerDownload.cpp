#include "Player.h"

#include "DownloadManager.h"
#include "ItemDownload.h"

#include "reader/QUrlReader.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

namespace {

// done / total as a whole percentage, truncated, within 0..100.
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
    // Before the transfer starts: playback is to begin while it arrives.
    setState(PlaybackState::Buffering);
    entry->failure.clear();
    if (m_recording)
        m_recording->setObserver(nullptr);
    m_recording = std::make_shared<Recording>();
    m_recording->setObserver(&m_views);
    const QString cacheDir = m_useCache ? downloadCacheDir() : QString();
    if (m_useCache && cacheDir.isEmpty() && !m_cacheRefusalTold) {
        // Said from the event loop: a receiver must not find the player in
        // the middle of starting the download.
        m_cacheRefusalTold = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (cacheRefused())
                    tellCacheRefused();
            },
            Qt::QueuedConnection);
    }
    std::shared_ptr<ItemDownload> download = DownloadManager::create(entry->url, cacheDir, m_recording);
    entry->download = download;

    QUrlReader* reader = download->reader();
    connect(reader, &QUrlReader::downloadStatus, this, &Player::onProgress);
    connect(reader, &QUrlReader::downloadState, this, &Player::downloadState);
    connect(reader, &QUrlReader::downloadComplete, this, &Player::downloadComplete);
    connect(reader, &QUrlReader::provisionalResponse, this, &Player::downloadWaiting);
    // Returns before any byte is read: the reader works from the event loop.
    download->start();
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
    if (QUrlReader* reader = m_downloadEntry->download->reader())
        reader->cancel();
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
    onProgress(done, total);
}

void Player::onProgress(qint64 done, qint64 total)
{
    if (!takesReaderSignal())
        return;
    ItemDownload::Hold hold(m_downloadEntry->download);
    QPointer<Player> alive(this);
    const QString url = m_downloadEntry->url;
    if (total == -1) {
        emit downloading(url, QStringLiteral("streaming"), 0);
    } else {
        const int percent = percentOf(double(done), double(total));
        m_downloadEntry->percent = percent;
        emit downloading(url, QStringLiteral("downloading"), percent);
    }
    if (!alive || !hasAudio())
        return;

    const double len = decodedLength();
    setMaxDomain(len);
    if (heldStill() && m_downloadEntry == m_currentEntry) {
        // No position report comes now to tell how much there is.
        reportPlayTime();
        if (!alive)
            return;
    }
    const bool waiting = m_state == PlaybackState::Buffering || m_state == PlaybackState::Stalled;
    if (m_downloadEntry == m_currentEntry && len > requiredLength()) {
        if (!waiting)
            return;
        internalPlay();
        if (!alive)
            return;
    }
    if (m_state == PlaybackState::Buffering || m_state == PlaybackState::Stalled)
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
    std::shared_ptr<ItemDownload> download = m_downloadEntry->download;
    ItemDownload::Hold hold(download);
    const Entry entry = m_downloadEntry;
    const QString url = entry->url;
    m_downloadEntry = m_playlist.end();
    if (m_cancelled) {
        m_cancelled = false;
        return;
    }
    QPointer<Player> alive(this);
    // Nothing to play: the transfer's own error, else what the bytes were.
    QString failure;
    if (!hasAudio() && download && entry == m_currentEntry) {
        failure = m_recording ? m_recording->transfer().error : QString();
        if (failure.isEmpty())
            failure = download->contentFailure();
        entry->failure = failure;
        if (m_state == PlaybackState::Buffering)
            setState(PlaybackState::Idle);
        // The reader told its own error already.
        if (m_recording && m_recording->transfer().error.isEmpty()) {
            emit status(failure);
            if (!alive)
                return;
        }
    }
    emit downloading(url, QStringLiteral("complete"), 0);
    if (!alive)
        return;
    if (!failure.isEmpty()) {
        if (m_playMode == u"ScanMode")
            skipFailedScanItem();
        return;
    }
    if (!hasAudio())
        return;
    // However short, a complete recording plays: the required length only
    // holds back audio that is still arriving.
    setMaxDomain(decodedLength());
    // The end of the data decoded the last of every stream: draw it all.
    setOverviewDirty();
    update();
    if (heldStill() && entry == m_currentEntry) {
        // The end of the data decoded the last of it.
        reportPlayTime();
        if (!alive)
            return;
    }
    if (m_state == PlaybackState::Buffering || m_state == PlaybackState::Stalled)
        internalPlay();
}

void Player::skipFailedScanItem()
{
    if (++m_scanFailures >= int(m_playlist.size()))
        return;
    // From the event loop: the reader that ended is still on the stack.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_playMode == u"ScanMode" && !isActive() && m_downloadEntry == m_playlist.end())
                gotoNext();
        },
        Qt::QueuedConnection);
}

void Player::downloadWaiting()
{
    if (!takesReaderSignal())
        return;
    ItemDownload::Hold hold(m_downloadEntry->download);
    emit status(QStringLiteral("Waiting on retrieval"));
}
