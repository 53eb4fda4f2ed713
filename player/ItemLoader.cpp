/*
 * Every move from one playlist item to another ends in playItem(), which stops playback, discards
 * what the item left had loaded and starts the new item's download. download() creates the
 * recording, shows it in the view, wires the transfer's signals to the player's entry functions
 * and opens ranged access beside it. Those signals come back as progress(), stateText(), waiting()
 * and finished(), which do nothing unless the playlist has a downloading item. finished() decides
 * between handing the audio to the session and recording a failure, which may queue a move to
 * another item. The transfer serial lets the ranged-access callbacks drop news of a transfer that
 * has been replaced, cancelled or released.
 */
#include "ItemLoader.h"

#include "CallView.h"
#include "HostEvents.h"
#include "ItemSpans.h"
#include "PlaybackSession.h"
#include "SoundOutput.h"

#include "download/RecordingDownload.h"
#include "reader/HttpRangeSource.h"
#include "reader/QUrlReader.h"
#include "recording/Recording.h"

#include <QMetaObject>
#include <QObject>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace {

// done / total as a whole percentage, truncated, within 0..100.
int percentOf(double part, double whole)
{
    // Written as a negated test so that a NaN total gives 0 as well as a zero or negative one.
    if (!(whole > 0))
        return 0;
    // 2 of 3 gives 66.67 and so 66; 999 of 1000 stays at 99, so 100 is reached only when
    // everything is there. More bytes than the total are clamped to 100.
    const double p = std::trunc(part / whole * 100);
    return int(std::clamp(p, 0.0, 100.0));
}

} // namespace

ItemLoader::ItemLoader(QObject* context, Playlist& playlist, PlaybackSession& session, CallView& view,
                       SoundOutput& sound, HostEvents& events)
    : m_context(context)
    , m_playlist(playlist)
    , m_session(session)
    , m_view(view)
    , m_sound(sound)
    , m_events(events)
    , m_cache(events)
{
}

// Defined here because the unique_ptr to ItemSpans needs the complete type to destroy it, and the
// header only declares it.
ItemLoader::~ItemLoader() = default;

// What is loaded

bool ItemLoader::hasAudio() const
{
    return m_recording && m_recording->legCount() > 0;
}

double ItemLoader::decodedLength() const
{
    return m_recording ? m_recording->duration() : 0.0;
}

double ItemLoader::callLength() const
{
    const double decoded = decodedLength();
    // Once the transfer has ended without a seek having started further transfers, the decoded
    // length is final and wins over the probed one. Until then the longer of the two counts: 60 s
    // decoded of a call probed at 300 s gives 300.
    if (!m_recording || !m_spans || (m_recording->transfer().ended && !m_spans->spanned()))
        return decoded;
    return std::max(decoded, m_spans->ranges().length());
}

QString ItemLoader::downloadingItem() const
{
    return m_playlist.isDownloading() ? m_playlist.downloading()->url : QString();
}

QString ItemLoader::failure() const
{
    return m_playlist.hasCurrent() ? m_playlist.current()->failure : QString();
}

// Moving between items

void ItemLoader::release(Playlist::Entry entry)
{
    if (entry == m_playlist.end() || !entry->download)
        return;
    if (m_playlist.downloading() == entry) {
        // Its end will never reach us now: it counts as arrived.
        m_playlist.setDownloading(m_playlist.end());
        // Makes the callbacks set up in openRanges() for this transfer stale.
        ++m_transferSerial;
    }
    // Its reader may be on the stack below this call.
    RecordingDownload::releaseLater(std::move(entry->download));
}

void ItemLoader::releaseAll()
{
    for (Playlist::Entry e = m_playlist.begin(); e != m_playlist.end(); ++e)
        release(e);
}

void ItemLoader::discardCurrent()
{
    if (!m_playlist.hasCurrent())
        return;
    release(m_playlist.current());
    // Must go back to 0: download() starts nothing for an entry with a nonzero percentage, so the
    // item could not be fetched again on return.
    m_playlist.current()->percent = 0;
    // The sound stream must not outlive what it plays in this player.
    m_sound.close();
    m_view.clear();
    m_recording.reset();
    m_spans.reset();
    m_session.itemLeft();
}

void ItemLoader::eraseEntry(Playlist::Entry entry)
{
    release(entry);
    m_playlist.erase(entry);
}

void ItemLoader::playItem(Playlist::Entry entry)
{
    // An item already playing is not restarted. With the session idle the same call goes on,
    // discards the item and loads it again, which is what reloadCurrent() relies on.
    if (entry == m_playlist.current() && m_session.isActive())
        return;
    m_session.internalStop();
    m_view.resetVerticalWindow();

    if (m_playlist.hasCurrent()) {
        const Playlist::Entry left = m_playlist.current();
        // Read before discardCurrent(), which resets the recording.
        const bool shown = m_recording != nullptr;
        discardCurrent();
        // The target itself must not be erased, since the entry is used again below.
        if (left->removeWhenLeft && left != entry)
            eraseEntry(left);
        // The time shown was the item left.
        if (shown)
            m_session.reportPlayTime();
    }
    // On an empty list begin() is the end position too, so no item becomes current and nothing is
    // downloaded.
    if (entry == m_playlist.end())
        entry = m_playlist.begin();
    m_playlist.setCurrent(entry);
    if (entry != m_playlist.end() && entry->percent < 100)
        download(entry);
}

void ItemLoader::add(const QString& url)
{
    // An address is listed once; adding it again changes nothing.
    if (m_playlist.find(url) != m_playlist.end())
        return;
    // Taken before the append, since only the first item of an empty list is loaded at once.
    const bool wasEmpty = m_playlist.empty();
    m_playlist.append(url);
    if (wasEmpty)
        playItem(m_playlist.begin());
}

void ItemLoader::remove(const QString& url)
{
    const Playlist::Entry entry = m_playlist.find(url);
    if (entry == m_playlist.end())
        return;
    // Cancelling comes first so that the transfer, and those a seek started, are stopped before
    // the entry goes.
    if (entry == m_playlist.downloading())
        cancelDownload();
    if (entry == m_playlist.current()) {
        m_session.stop();
        discardCurrent();
        m_view.resetVerticalWindow();
        eraseEntry(entry);
        m_session.reportPlayTime();
        return;
    }
    eraseEntry(entry);
}

void ItemLoader::clear()
{
    m_session.internalStop();
    // Nothing of an earlier playFor or seek waits for the next item.
    m_session.plan().forget();
    m_scanFailures = 0;
    discardCurrent();
    while (!m_playlist.empty())
        eraseEntry(m_playlist.begin());
    // With the list empty this sets the current position to the end, so it does not point at an
    // erased entry.
    playItem(m_playlist.end());
    m_session.reportPlayTime();
}

void ItemLoader::gotoNext()
{
    step(1);
}

void ItemLoader::gotoPrevious()
{
    step(-1);
}

// Two ways of moving: the plain circle, where playItem() reads the end position as the first item,
// and the playlist's own step, which can stop at the ends and pass over failed items.
void ItemLoader::step(int direction)
{
    const Playlist::Entry current = m_playlist.current();
    const bool stopAtEnd = m_playlist.repeatMode() == Playlist::StopAtEnd;
    if (!m_skipFailed && !stopAtEnd) {
        // The circle as hosts have always had it, the end position included.
        if (direction > 0)
            playItem(m_playlist.next(current));
        else
            playItem(current == m_playlist.begin() ? m_playlist.last() : m_playlist.previous(current));
        return;
    }
    const Playlist::Entry target = m_playlist.step(current, direction, !stopAtEnd, m_skipFailed);
    // Nowhere to go: returning before playItem() keeps the current item loaded and playing.
    if (target == m_playlist.end() || target == current)
        return;
    // Kept for moveOnPastFailure(), which goes on the same way should this item fail.
    m_direction = direction;
    playItem(target);
}

void ItemLoader::advance()
{
    if (!m_skipFailed) {
        playItem(m_playlist.next(m_playlist.current()));
        return;
    }
    // A scan goes round even in StopAtEnd mode.
    const bool wrap = m_playlist.repeatMode() != Playlist::StopAtEnd || m_session.plan().mode == PlayMode::Scan;
    const Playlist::Entry target = m_playlist.step(m_playlist.current(), 1, wrap, m_skipFailed);
    if (target == m_playlist.end()) {
        // Nothing after it plays: the end of the list.
        m_session.stop();
        return;
    }
    m_direction = 1;
    playItem(target);
}

void ItemLoader::gotoIndex(int n)
{
    // Zero keeps a failure of this item from moving on to another.
    m_direction = 0;
    playItem(m_playlist.at(n));
}

void ItemLoader::gotoItem(const QString& url)
{
    const Playlist::Entry e = m_playlist.find(url);
    if (e == m_playlist.end())
        return;
    m_direction = 0;
    playItem(e);
}

void ItemLoader::scanList(const QString& urls)
{
    m_scanFailures = 0;
    QStringList parts = urls.split(u',');

    // With no item to keep, the old list is replaced as a whole and loading starts at its first
    // item.
    if (m_playlist.empty() || !m_playlist.hasCurrent()) {
        while (!m_playlist.empty())
            eraseEntry(m_playlist.begin());
        for (const QString& part : parts)
            m_playlist.append(part);
        playItem(m_playlist.begin());
        return;
    }

    const Playlist::Entry current = m_playlist.current();
    QStringList remembered;
    for (Playlist::Entry e = m_playlist.begin(); e != m_playlist.end();) {
        // Fetched before the entry is erased, after which it can no longer be stepped from.
        const Playlist::Entry next = std::next(e);
        if (e != current) {
            release(e);
            e->percent = 0;
            remembered << e->url;
            eraseEntry(e);
        }
        e = next;
    }

    // Finds where in the new list the items after the current one begin; -1 means not yet known.
    qsizetype start = -1;
    const qsizetype own = parts.indexOf(current->url);
    if (own >= 0) {
        parts.removeAt(own);
        // The new list is turned so that it goes on after the current item. With b current and
        // a,b,c,d given, own is 1, a,c,d remain and start 1 appends c,d,a. If d is current, own
        // equals the remaining size and start is 0.
        start = own < parts.size() ? own : 0;
    } else {
        // The current item is not in the new list: it may play on, and playItem() erases it when
        // another item is chosen.
        current->removeWhenLeft = true;
    }
    if (start < 0) {
        start = 0;
        // Otherwise the new list starts at the first old item it still contains. With a,b
        // remembered and b,c,a given, a is found at 2 and the order becomes a,b,c.
        for (const QString& url : remembered) {
            const qsizetype at = parts.indexOf(url);
            if (at >= 0) {
                start = at;
                break;
            }
        }
    }
    // The index wraps round so each part is appended once; with no parts the loop does not run and
    // nothing is divided by zero.
    for (qsizetype i = 0; i < parts.size(); ++i)
        m_playlist.append(parts[(start + i) % parts.size()]);

    if (!m_session.isActive() && !m_playlist.isDownloading())
        m_session.internalPlay();
}

// The current item's download

void ItemLoader::download(Playlist::Entry entry)
{
    if (entry == m_playlist.downloading())
        return;
    m_playlist.setDownloading(entry);
    if (entry == m_playlist.end())
        return;
    // Only an entry at 0 is fetched. playItem() gets here with 0 for an item just discarded, as
    // discardCurrent() resets it.
    if (entry->percent != 0) {
        // Nothing will run, so nothing will complete.
        m_playlist.setDownloading(m_playlist.end());
        return;
    }
    ++m_transferSerial;
    // Before the transfer starts: playback is to begin while it arrives.
    m_session.downloadStarted();
    entry->failure.clear();
    // A new recording for each transfer, shared with the view and the download, so nothing of an
    // earlier attempt is mixed in.
    m_recording = std::make_shared<Recording>();
    m_view.show(m_recording);
    const QString cacheDir = m_cache.directoryForDownload(m_context);
    RecordingDownload::Options options;
    options.cacheDir = cacheDir;
    auto d = std::make_shared<RecordingDownload>(entry->url, m_recording, options);
    entry->download = d;
    // The entry function is copied into the connection, so a later setEntry() does not affect a
    // download already wired.
    QObject::connect(d.get(), &RecordingDownload::progress, m_context, [this, f = m_entry.progress](qint64 done, qint64 total) {
        // The bytes a seek's transfers brought count as well.
        f(done + (m_spans ? m_spans->extraBytes() : 0), total);
    });
    QObject::connect(d.get(), &RecordingDownload::stateText, m_context, m_entry.stateText);
    QObject::connect(d.get(), &RecordingDownload::waiting, m_context, m_entry.waiting);
    QObject::connect(d.get(), &RecordingDownload::finished, m_context, [f = m_entry.finished](const DownloadOutcome&) { f(); });
    // Before the start, so that the connection to the server's response is in place when it
    // arrives.
    openRanges(d);
    // Returns before any byte is read: the reader works from the event loop.
    d->start();
}

void ItemLoader::openRanges(const std::shared_ptr<RecordingDownload>& d)
{
    m_spans = std::make_unique<ItemSpans>(d->url(), m_recording, d);
    m_notSeekable = m_seekWaiting = m_notSeekableTold = false;
    // Captured by value in the callbacks below: each compares it with the current serial and stays
    // silent once they differ.
    const quint64 serial = m_transferSerial;
    m_spans->ranges().lengthFound = [this, serial](double) {
        if (serial == m_transferSerial)
            m_session.callLengthFound();
    };
    m_spans->arrived = [this, serial] {
        const Recording::Transfer& t = m_recording->transfer();
        // Where the transfer has no total, the size known from ranged access stands in for it.
        if (serial == m_transferSerial && m_entry.progress)
            m_entry.progress(t.done + m_spans->extraBytes(), t.total > 0 ? t.total : m_spans->ranges().size());
    };
    m_spans->ended = [this, serial] {
        if (serial == m_transferSerial && m_entry.finished)
            m_entry.finished();
    };
    m_spans->status = [this, serial](const QString& text) {
        if (serial == m_transferSerial)
            m_events.status(text);
    };
    ItemRanges* ranges = &m_spans->ranges();
    const QString url = d->url();
    const QString scheme = QUrl(url).scheme();
    if (scheme.isEmpty() || scheme == u"file") {
        // As the reader takes it: a plain path as written.
        ranges->openFile(scheme.isEmpty() ? url : QUrl(url).toLocalFile());
        return;
    }
    QUrlReader* reader = d->reader();
    if (!reader)
        return;
    // Only once the server has said whether it serves ranges: one that does
    // not is asked nothing more.
    QObject::connect(reader, &QUrlReader::responseReceived, ranges, [this, ranges, url](const HttpResponseHeader& resp) {
        // Other responses neither open ranged access nor mark the item as not seekable.
        if (resp.statusCode() != 200)
            return;
        ranges->openHttp(url, ResourceVersion::of(resp));
        // openHttp() leaves the ranges closed when the response offers none or gives no size.
        if (!ranges->isOpen()) {
            m_notSeekable = true;
            tellNotSeekable();
        }
    });
}

void ItemLoader::seekWaits()
{
    m_seekWaiting = true;
    tellNotSeekable();
    // The plan holds milliseconds and the spans take seconds: 90500 becomes 90.5.
    if (m_spans && m_session.plan().seekMs)
        m_spans->seek(*m_session.plan().seekMs * 0.001);
}

void ItemLoader::tellNotSeekable()
{
    // The seek and the server's response can come in either order, so both call this, and
    // whichever completes the conditions sends the message.
    if (!m_notSeekable || !m_seekWaiting || m_notSeekableTold || !m_session.plan().seekMs)
        return;
    m_notSeekableTold = true;
    m_events.status(HttpRangeSource::notSeekableText());
}

void ItemLoader::cancelDownload()
{
    if (!m_playlist.isDownloading())
        return;
    const Playlist::Entry entry = m_playlist.downloading();
    // A cancelled transfer says nothing more, its end included.
    m_playlist.setDownloading(m_playlist.end());
    ++m_transferSerial;
    if (entry->download)
        entry->download->cancel();
    // The transfers a seek started go with it.
    if (m_spans)
        m_spans->mainFinished();
}

void ItemLoader::progress(qint64 done, qint64 total)
{
    if (!m_playlist.isDownloading())
        return;
    const Playlist::Entry entry = m_playlist.downloading();
    const QString url = entry->url;
    // The total is unknown, so no percentage can be worked out and the entry keeps the one it has.
    if (total == -1) {
        m_events.downloading(url, QStringLiteral("streaming"), 0);
    } else {
        const int percent = percentOf(double(done), double(total));
        entry->percent = percent;
        m_events.downloading(url, QStringLiteral("downloading"), percent);
    }
    // Until a leg exists there is nothing for the session to play or wait on.
    if (!hasAudio())
        return;
    const bool current = entry == m_playlist.current();
    m_session.audioArrived(current);
    if (m_session.isWaiting())
        m_events.downloading(url, QStringLiteral("buffering"), m_session.waitedPercent());
}

void ItemLoader::stateText(const QString& text)
{
    if (m_playlist.isDownloading())
        m_events.status(text);
}

void ItemLoader::waiting()
{
    if (m_playlist.isDownloading())
        m_events.status(QStringLiteral("Waiting on retrieval"));
}

// A finished download's own verdict comes first, then an error the recording holds, then a
// judgement of the content so far.
DownloadOutcome ItemLoader::outcomeOf(Playlist::Entry entry) const
{
    const std::shared_ptr<RecordingDownload>& d = entry->download;
    if (d && d->hasFinished())
        return d->outcome();
    // A host's downloadComplete(): judged from what arrived so far.
    if (m_recording && !m_recording->transfer().error.isEmpty())
        return DownloadOutcome::transferFailed(m_recording->transfer().error);
    return d ? d->contentOutcome() : DownloadOutcome::complete();
}

void ItemLoader::finished()
{
    if (!m_playlist.isDownloading())
        return;
    const Playlist::Entry entry = m_playlist.downloading();
    const QString url = entry->url;
    // Cleared first, so a second end is ignored: the download and the spans both report here for
    // the same item.
    m_playlist.setDownloading(m_playlist.end());
    if (m_spans)
        m_spans->mainFinished();
    // Nothing to play: the transfer's own error, else what the bytes were.
    QString failure;
    // A failure is recorded only for the current item, since hasAudio() looks at the current
    // recording.
    if (!hasAudio() && entry->download && entry == m_playlist.current()) {
        const DownloadOutcome outcome = outcomeOf(entry);
        failure = outcome.reason;
        entry->failure = failure;
        m_session.downloadFailed();
        // The reader told its own error already.
        if (outcome.kind != DownloadOutcome::Kind::TransferFailed)
            m_events.status(failure);
    }
    // Told for a failed item as well, after its failure text.
    m_events.downloading(url, QStringLiteral("complete"), 0);
    if (!failure.isEmpty()) {
        if (m_session.plan().mode == PlayMode::Scan)
            skipFailedScanItem();
        else if (m_skipFailed && m_direction != 0)
            moveOnPastFailure();
        return;
    }
    if (hasAudio())
        m_session.downloadCompleted(entry == m_playlist.current());
}

void ItemLoader::moveOnPastFailure()
{
    // From the event loop: the reader that ended is still on the stack.
    QMetaObject::invokeMethod(
        m_context,
        [this] {
            // The host may have started or chosen something else before this runs, so the state is
            // checked again.
            if (m_session.isActive() || m_playlist.isDownloading() || m_direction == 0)
                return;
            const Playlist::Entry target = m_playlist.step(m_playlist.current(), m_direction,
                                                                   m_playlist.repeatMode() != Playlist::StopAtEnd, m_skipFailed);
            if (target != m_playlist.end() && target != m_playlist.current())
                playItem(target);
        },
        Qt::QueuedConnection);
}

void ItemLoader::skipFailedScanItem()
{
    // In a list of three the first and second failure in a row each move on, and the third stops
    // the scan instead of circling for ever. Sound starting sets the count back to 0.
    if (++m_scanFailures >= int(m_playlist.size()))
        return;
    // From the event loop: the reader that ended is still on the stack.
    QMetaObject::invokeMethod(
        m_context,
        [this] {
            // A scan ended, or an item started, in the meantime cancels the move.
            if (m_session.plan().mode == PlayMode::Scan && !m_session.isActive() && !m_playlist.isDownloading())
                gotoNext();
        },
        Qt::QueuedConnection);
}
