#pragma once

#include <QList>

#include <condition_variable>
#include <mutex>
#include <thread>

class LinearPlot;
class WavWriter;

// Appends the settled part of the legs to a WavWriter from a thread of its
// own while the legs are still being decoded, so that writing an hour-long
// WAV overlaps its decoding instead of following it.
//
// The thread is the one concurrent reader a LinearPlot allows; nothing
// else may read the legs from another thread meanwhile (the export never
// plays). The legs must outlive the writer, and the WavWriter is the
// thread's until stop() has returned.
class WavBackgroundWriter {
public:
    WavBackgroundWriter(WavWriter& writer, const QList<const LinearPlot*>& legs);
    ~WavBackgroundWriter();

    WavBackgroundWriter(const WavBackgroundWriter&) = delete;
    WavBackgroundWriter& operator=(const WavBackgroundWriter&) = delete;

    // More audio was decoded. GUI thread.
    void wake();
    // Ends the thread after its current append. GUI thread.
    void stop();

private:
    void run();

    WavWriter& m_writer;
    const QList<const LinearPlot*> m_legs;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_pending = false;
    bool m_stop = false;
    std::thread m_thread;
};
