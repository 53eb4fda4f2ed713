/*
 * Answers a start with the transcript already held, by a queued call to deliver(), so that
 * finished() comes from the event loop and not from inside start(). A cancel's signal is queued
 * likewise.
 */
#include "HostTranscriptSource.h"

#include <QMetaObject>

bool HostTranscriptSource::setJson(const QByteArray& json, QString* error)
{
    std::optional<Transcript> read = Transcript::fromJson(json, error);
    if (!read)
        return false;
    m_transcript = std::move(*read);
    return true;
}

bool HostTranscriptSource::start(const std::shared_ptr<Recording>&)
{
    if (m_pending)
        return false;
    m_pending = true;
    // After start, cancel, start, the deliveries of runs 1 and 2 may both be queued with m_pending
    // true; the number lets only run 2 emit.
    const quint64 run = ++m_run;
    QMetaObject::invokeMethod(this, [this, run] { deliver(run); }, Qt::QueuedConnection);
    return true;
}

void HostTranscriptSource::cancel()
{
    if (!m_pending)
        return;
    m_pending = false;
    QMetaObject::invokeMethod(this, &TranscriptSource::cancelled, Qt::QueuedConnection);
}

void HostTranscriptSource::deliver(quint64 run)
{
    // Cancelled meanwhile (and perhaps started again).
    if (!m_pending || run != m_run)
        return;
    m_pending = false;
    emit progress(1);
    emit finished(m_transcript);
}
