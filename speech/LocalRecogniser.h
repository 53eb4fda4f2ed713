#pragma once

#include "speech/TranscriptSource.h"

#include <QTimer>

#include <atomic>
#include <memory>
#include <mutex>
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
// emitted. The worker touches nothing of Qt's: it leaves its progress in
// an atomic and its outcome under a mutex, and a timer on the GUI thread
// collects both while a run lasts (twenty times a second), so that no
// event crosses threads and nothing is left queued for an object that is
// gone. The worker owns the Recogniser while it runs; the model it loads
// stays for the next run.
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
    struct Outcome {
        Transcript transcript;
        QString error;
        bool cancelled = false;
    };
    void run(std::vector<std::shared_ptr<PcmStore>> legs);
    // The worker's last act.
    void leave(std::unique_ptr<Outcome> outcome);
    void fail(const QString& error);
    void collect();

    QString m_modelDirectory;
    bool m_running = false;
    QTimer* m_collector;
    int m_reported = -1;
    std::atomic<bool> m_cancel { false };
    std::atomic<int> m_permille { -1 }; // done, in thousandths
    std::mutex m_outcomeMutex;
    std::unique_ptr<Outcome> m_outcome; // under m_outcomeMutex
    std::unique_ptr<Recogniser> m_recogniser; // the worker's while it runs
    std::thread m_worker;
};
