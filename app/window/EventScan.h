#pragma once

#include "recording/EventData.h"

#include <QList>
#include <QObject>
#include <QString>

#include <memory>

class RecordingDownload;

// Reads the status events of a recording by themselves: a download that
// takes the status stream alone, so no voice is decoded and nothing but
// the events is kept. A host of the control learns the events only as the
// cursor passes them; this gives the window the whole list, for its event
// panel, as soon as the recording is read. A remote recording is
// transferred a second time.
//
// Owns its download; one scan at a time, a new start() drops the one
// running. GUI thread only.
class EventScan : public QObject {
    Q_OBJECT

public:
    explicit EventScan(QObject* parent = nullptr);
    ~EventScan() override;

    // No cache copy is read or written: the control's own download may be
    // writing one for the same recording at this moment.
    void start(const QString& url);
    void cancel();
    QString url() const { return m_url; }
    bool isRunning() const { return m_download != nullptr; }

signals:
    // Once the transfer has ended; `error` empty after success. The events
    // read before a failure are delivered all the same.
    void finished(const QString& url, const QList<EventData>& events, const QString& error);

private:
    void onFinished();

    QString m_url;
    std::shared_ptr<RecordingDownload> m_download;
};
