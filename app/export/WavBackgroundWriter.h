#pragma once

#include "app/export/WavWriter.h"

#include <QList>

#include <condition_variable>
#include <mutex>
#include <thread>


// Appends the settled part of the legs to a WavWriter from a thread of its
// own while the legs are still being decoded, so that writing an hour-long
// WAV overlaps its decoding instead of following it.
//
// The thread is the one concurrent reader a PcmStore allows; nothing
// else may read the legs from another thread meanwhile (the export never
// plays). The thread shares the legs, and the WavWriter is the
// thread's until stop() has returned.
//
// When the disk is slower than the decoding, wake() holds the GUI thread
// (and so the decoding) back until the thread has caught up to within
// about 4 MiB of output: the audio not yet written is all the export keeps
// of a streaming-only call, and it must not grow with the call's length.
// Over a long call the thread falls behind until it meets the bound (the
// page cache's write-back slows it), where a short call never gets: the
// bound is kept a few blocks wide, so that a long call peaks where a
// short one does.
class WavBackgroundWriter {
public:
    WavBackgroundWriter(WavWriter& writer, const Legs& legs);
    ~WavBackgroundWriter();

    WavBackgroundWriter(const WavBackgroundWriter&) = delete;
    WavBackgroundWriter& operator=(const WavBackgroundWriter&) = delete;

    // More audio was decoded: the thread is woken once a block of about
    // 1 MiB of output has settled since it was last woken (what settles in
    // between waits for the next block or for finish()), and waits while
    // the thread is too far behind. GUI thread.
    void wake();
    // Ends the thread after its current append. GUI thread.
    void stop();

private:
    void run();

    WavWriter& m_writer;
    const Legs m_legs;
    uint64_t m_wokenAt = 0; // settled frames at the last wake-up; GUI thread
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_progress;
    bool m_pending = false;
    bool m_stop = false;
    bool m_ended = false; // the thread stopped appending (stop, or an error)
    uint64_t m_done = 0; // frames the thread has written

    std::thread m_thread;
};
