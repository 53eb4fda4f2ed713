#include "ItemSpans.h"

#include "download/RecordingDownload.h"
#include "recording/PcmStore.h"
#include "recording/Recording.h"

#include <QMetaObject>

#include <algorithm>
#include <cmath>

ItemSpans::ItemSpans(QString url, std::shared_ptr<Recording> recording, std::weak_ptr<RecordingDownload> main)
    : m_url(std::move(url))
    , m_recording(std::move(recording))
    , m_main(std::move(main))
{
    m_ranges.opened = [this] {
        OggSeeker* seeker = m_ranges.seeker();
        connect(seeker, &OggSeeker::seekFound, this, &ItemSpans::seekFound);
        connect(seeker, &OggSeeker::failed, this, [this](RangeSource::Failure, const QString& message) {
            if (!m_seeking)
                return;
            m_seeking = false;
            ++m_failures;
            m_lastFailure = message;
            if (status)
                status(message);
            settle();
        });
        trySeek();
    };
    if (auto d = m_main.lock())
        connect(d.get(), &RecordingDownload::joined, this, [this] {
            QMetaObject::invokeMethod(this, &ItemSpans::mainJoined, Qt::QueuedConnection);
        });
}

ItemSpans::~ItemSpans()
{
    stop(m_ahead);
    stop(m_filler);
}

void ItemSpans::stop(std::shared_ptr<RecordingDownload>& d)
{
    if (!d)
        return;
    disconnect(d.get(), nullptr, this, nullptr);
    // Its reader may be on the stack below this call.
    RecordingDownload::releaseLater(std::move(d));
    d.reset();
}

void ItemSpans::seek(double seconds)
{
    if (m_ended || !(seconds >= 0))
        return;
    m_wanted = seconds;
    trySeek();
}

bool ItemSpans::arrivesSoon(double seconds) const
{
    const std::shared_ptr<PcmStore> leg = m_recording->leg(0);
    if (!leg)
        // Nothing decoded yet: the main download's first seconds are as
        // near as anything.
        return seconds <= nearSeconds && m_mainActive;
    const uint64_t at = uint64_t(seconds * PcmStore::SampleRate);
    const uint64_t near = uint64_t(nearSeconds * PcmStore::SampleRate);
    // The writers stand at the first hole (the main download or a filler)
    // and at the end (the main download, or the transfer from the latest
    // seek).
    const uint64_t hole = firstHole();
    const bool fromHole = m_mainActive || m_filler;
    if (fromHole && hole <= at && at - hole <= near)
        return true;
    const uint64_t end = leg->sampleCount();
    const bool atEnd = m_ahead || (m_mainActive && hole == end);
    return atEnd && end <= at && at - end <= near;
}

void ItemSpans::trySeek()
{
    if (m_wanted < 0 || !m_ranges.isOpen() || m_failures >= maxFailures)
        return;
    const double t = m_wanted;
    if (m_recording->heldAhead(t) > 0 || arrivesSoon(t))
        return;
    const double length = m_ranges.length();
    if (length > 0 && t >= length)
        return;
    m_wanted = -1;
    // A second before the target, for the decoders to settle: what they
    // give before the origin is dropped.
    m_seekOrigin = uint32_t(std::floor(t));
    m_seeking = true;
    m_seekForFiller = false;
    m_ranges.seeker()->seek(std::max(0.0, double(m_seekOrigin) - 1));
}

void ItemSpans::seekFound(double, qint64 offset)
{
    if (!m_seeking)
        return;
    m_seeking = false;
    if (offset <= 0 || m_ended)
        return;
    start(offset, m_seekOrigin, !m_seekForFiller);
    // The filler's turn, should one be due.
    settle();
}

void ItemSpans::start(qint64 offset, uint32_t origin, bool ahead)
{
    RecordingDownload::Options options;
    options.startOffset = offset;
    options.head = m_ranges.seeker()->head();
    options.origin = origin;
    auto d = std::make_shared<RecordingDownload>(m_url, m_recording, options);
    m_recording->setSpanned();
    m_spanned = true;
    std::weak_ptr<RecordingDownload> weak = d;
    auto counted = std::make_shared<qint64>(0);
    connect(d.get(), &RecordingDownload::progress, this, [this, counted, offset](qint64 done, qint64) {
        const qint64 bytes = std::max<qint64>(0, done - offset);
        m_extraBytes += bytes - *counted;
        *counted = bytes;
        if (arrived)
            arrived();
    });
    connect(d.get(), &RecordingDownload::joined, this, [this, weak] {
        QMetaObject::invokeMethod(
            this, [this, weak] { transferJoined(weak.lock()); }, Qt::QueuedConnection);
    });
    connect(d.get(), &RecordingDownload::finished, this, [this, weak](const DownloadOutcome&) {
        QMetaObject::invokeMethod(
            this, [this, weak] { transferFinished(weak.lock()); }, Qt::QueuedConnection);
    });
    std::shared_ptr<RecordingDownload>& slot = ahead ? m_ahead : m_filler;
    // A newer seek leaves the transfer of the one before: what it brought
    // stays, and a filler takes up what it did not.
    stop(slot);
    slot = d;
    d->start();
}

void ItemSpans::transferJoined(const std::shared_ptr<RecordingDownload>& d)
{
    if (!d)
        return;
    if (d == m_ahead)
        stop(m_ahead);
    else if (d == m_filler)
        stop(m_filler);
    else
        return;
    settle();
}

void ItemSpans::transferFinished(const std::shared_ptr<RecordingDownload>& d)
{
    if (!d || (d != m_ahead && d != m_filler))
        return;
    if (d->outcome().failed()) {
        ++m_failures;
        m_lastFailure = d->outcome().reason;
        if (status)
            status(d->outcome().reason);
    }
    transferJoined(d);
}

void ItemSpans::mainJoined()
{
    if (!m_mainActive)
        return;
    m_mainActive = false;
    if (auto d = m_main.lock())
        d->cancel();
    settle();
}

void ItemSpans::mainFinished()
{
    m_mainActive = false;
    m_ended = true;
    stop(m_ahead);
    stop(m_filler);
}

uint64_t ItemSpans::firstHole() const
{
    uint64_t hole = UINT64_MAX;
    for (int i = 0; i < m_recording->legCount(); ++i)
        hole = std::min(hole, m_recording->leg(i)->heldEnd(0));
    return hole == UINT64_MAX ? 0 : hole;
}

void ItemSpans::settle()
{
    if (m_ended || m_mainActive || m_filler || m_seeking)
        return;
    const std::shared_ptr<PcmStore> leg = m_recording->leg(0);
    const uint64_t hole = firstHole();
    const double length = m_ranges.length();
    const bool holeInside = leg && hole < leg->sampleCount();
    // Past the legs' end while nothing runs there: the call goes on.
    const bool endMissing = !m_ahead && length > 0 && double(hole) / PcmStore::SampleRate < length - 1;
    if ((holeInside || endMissing) && m_failures < maxFailures && m_ranges.isOpen()) {
        // From the hole's whole second on: what lies before it is dropped
        // as held.
        m_seekOrigin = uint32_t(hole / PcmStore::SampleRate);
        m_seeking = true;
        m_seekForFiller = true;
        m_ranges.seeker()->seek(std::max(0.0, double(m_seekOrigin) - 1));
        return;
    }
    if (m_ahead)
        return;
    m_ended = true;
    // Given up with parts missing: the transfer failed, whatever arrived.
    if (holeInside || endMissing) {
        m_recording->setEnded(m_lastFailure.isEmpty() ? QStringLiteral("part of the recording did not arrive") : m_lastFailure);
    } else {
        const Recording::Transfer& t = m_recording->transfer();
        m_recording->setProgress(t.total > 0 ? t.total : t.done, t.total);
        m_recording->setEnded();
    }
    if (ended)
        ended();
}
