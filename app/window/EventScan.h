#pragma once

#include "recording/EventData.h"

#include <QList>
#include <QObject>
#include <QString>

#include <memory>

class QUrlReader;
class Recording;
class RecordingAssembly;

namespace fg {
class Graph;
}

// Reads the status events of a recording by themselves: the product's URL
// reader and Ogg splitter with an assembly that takes the status stream
// alone, so no voice is decoded and nothing but the events is kept. A host
// of the control learns the events only as the cursor passes them; this
// gives the window the whole list, for its event panel, as soon as the
// recording is read. A remote recording is transferred a second time.
//
// Owns its graph (the reader with it); one scan at a time, a new start()
// drops the one running. GUI thread only.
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
    bool isRunning() const { return m_graph != nullptr; }

signals:
    // Once the transfer has ended; `error` empty after success. The events
    // read before a failure are delivered all the same.
    void finished(const QString& url, const QList<EventData>& events, const QString& error);

private:
    void onState(const QString& text);
    void onComplete();
    void release();

    QString m_url;
    QString m_error;
    std::shared_ptr<Recording> m_recording;
    std::unique_ptr<RecordingAssembly> m_assembly;
    std::unique_ptr<fg::Graph> m_graph;
};
