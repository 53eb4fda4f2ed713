/*
 * Runs one events-only download at a time and hands on what it read: start() drops a running scan
 * before it makes the next, and onFinished() copies out the events and the outcome, lets the
 * download go and only then emits.
 */
#include "app/window/EventScan.h"

#include "download/RecordingDownload.h"
#include "recording/Recording.h"

EventScan::EventScan(QObject* parent)
    : QObject(parent)
{
}

EventScan::~EventScan()
{
    cancel();
}

void EventScan::start(const QString& url)
{
    cancel();
    m_url = url;
    RecordingDownload::Options options;
    options.eventsOnly = true;
    m_download = std::make_shared<RecordingDownload>(url, std::make_shared<Recording>(), options);
    connect(m_download.get(), &RecordingDownload::finished, this, &EventScan::onFinished);
    m_download->start();
}

void EventScan::onFinished()
{
    if (!m_download)
        return;
    const QList<EventData> events = m_download->recording()->events().events();
    const DownloadOutcome outcome = m_download->outcome();
    const QString error = outcome.kind == DownloadOutcome::Kind::TransferFailed ? outcome.reason : QString();
    // A slot on finished() may call start(), which sets m_url anew, so the signal carries a copy.
    const QString url = m_url;
    // The reader is on the stack below this slot.
    RecordingDownload::releaseLater(std::move(m_download));
    emit finished(url, events, error);
}

void EventScan::cancel()
{
    RecordingDownload::releaseLater(std::move(m_download));
}
