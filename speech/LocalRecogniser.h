#pragma once

#include "speech/TranscriptSource.h"

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

class PcmStore;
class Recogniser;

// The transcript recognised here from a recording's voice legs: each leg's
// decoded 8 kHz audio brought to 16 kHz and given to the Recogniser, one
// leg after the other, on a worker thread of its own. Off until a view or
// a command starts it: it costs a good share of a core for as long as the
// call lasts, more than a reviewer who only listens should pay.
//
// Only a complete recording is read (start() fails on one still arriving):
// its legs are then written no more, and the worker reads their chunks
// beside whatever else reads them (the audio output) without a lock.
//
// Threads: the object lives on the GUI thread, where its signals are
// emitted (the worker's reports are queued to it). The worker owns the
// Recogniser while it runs; the model it loads stays for the next run.
// The destructor cancels a run and waits for the worker, which stops once
// the phrase it is decoding is done (a second or two at most), or once the
// model has loaded.
class LocalRecogniser : public TranscriptSource {
    Q_OBJECT

public:
    explicit LocalRecogniser(QObject* parent = nullptr);
    ~LocalRecogniser() override;

    // The model's directory; Recogniser::defaultModelDirectory() unless set.
    void setModelDirectory(const QString& directory) { m_modelDirectory = directory; }
    // Whether a run can succeed: false with *why ("speech recognition is
    // not available: ...") when the library or the model is missing.
    bool isAvailable(QString* why) const;

    bool start(const std::shared_ptr<Recording>& recording) override;
    void cancel() override;
    bool isRunning() const override { return m_running; }

private:
    struct Outcome;
    void run(std::vector<std::shared_ptr<PcmStore>> legs);
    void report(double share);
    void conclude(const std::shared_ptr<Outcome>& outcome);
    void fail(const QString& error);

    QString m_modelDirectory;
    bool m_running = false;
    std::atomic<bool> m_cancel { false };
    std::unique_ptr<Recogniser> m_recogniser; // the worker's while it runs
    std::thread m_worker;
};
