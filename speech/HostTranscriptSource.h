#pragma once

#include "speech/TranscriptSource.h"

#include <QByteArray>

// The transcript a host hands over as JSON text (Transcript's shape), made
// by whatever recogniser the host uses. setJson() checks it at once, so
// that the host hears of a bad text when it hands it over; a refused text
// leaves the transcript it had.
//
// GUI thread, as every source.
class HostTranscriptSource : public TranscriptSource {
    Q_OBJECT

public:
    using TranscriptSource::TranscriptSource;

    // False, with *error, when `json` is not a transcript.
    bool setJson(const QByteArray& json, QString* error);
    void setTranscript(Transcript transcript) { m_transcript = std::move(transcript); }
    const Transcript& transcript() const { return m_transcript; }

    // Hands the transcript over (from the event loop); the recording is not
    // read.
    bool start(const std::shared_ptr<Recording>& recording) override;
    void cancel() override;
    bool isRunning() const override { return m_pending; }

private:
    void deliver(quint64 run);

    Transcript m_transcript;
    bool m_pending = false;
    quint64 m_run = 0;
};
