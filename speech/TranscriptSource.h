#pragma once

#include "recording/Transcript.h"

#include <QObject>
#include <QString>

#include <memory>

class Recording;

// Where a recording's transcript comes from: the host that hands one over
// (HostTranscriptSource) or the recogniser here (LocalRecogniser). A view
// asks a source to start and hears, later and from the event loop, either
// finished() or failed() or, after cancel(), cancelled(), exactly one of
// them for each start() that returned true; progress() may come before.
//
// GUI thread: a source is made, started, cancelled and heard there, and
// never emits from inside start() or cancel().
class TranscriptSource : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // False (and nothing follows) while a run is still going.
    virtual bool start(const std::shared_ptr<Recording>& recording) = 0;
    // Ends a run in progress soon; cancelled() follows. Nothing when none is.
    virtual void cancel() = 0;
    virtual bool isRunning() const = 0;

signals:
    // The share done, 0 to 1.
    void progress(double share);
    void finished(const Transcript& transcript);
    void failed(const QString& error);
    void cancelled();
};
