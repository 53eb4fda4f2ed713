#pragma once

#include "recording/CallMeasures.h"
#include "recording/EventList.h"

#include <QString>

#include <functional>
#include <memory>
#include <thread>

class QObject;
class Recording;

// The measures of the call on screen: the shape of a recording, taken
// once it has arrived whole. The pass runs on a thread of its own (an hour
// takes a few tenths of a second, too long to hold the GUI thread), and its
// result comes back to the GUI thread, where `measured` is told. One
// recording is measured at a time: a later one waits for the running pass
// and then takes its turn, and a result for a recording no longer followed
// is kept only until another is.
//
// Ownership: shares the recording being measured until its pass ends, so
// that the recording is always let go on the GUI thread; its destructor
// waits for a running pass.
// Threads: GUI thread only, but for the pass, which reads the legs' samples
// (nothing writes them once the recording is complete) and a copy of its
// events.
class CallShape {
public:
    explicit CallShape(std::function<void()> measured);
    ~CallShape();
    CallShape(const CallShape&) = delete;
    CallShape& operator=(const CallShape&) = delete;

    // The recording now current (null for none): measured once complete,
    // and not again. Call it again whenever it may have completed.
    void follow(const std::shared_ptr<Recording>& recording);
    // The measures of `recording`, or null until they are ready.
    std::shared_ptr<const CallMeasures> measuresOf(const std::shared_ptr<Recording>& recording) const;

private:
    void start(std::shared_ptr<Recording> recording);
    void finish(std::shared_ptr<const CallMeasures> found);

    std::function<void()> m_measured;
    // Results come back through it; it goes after the pass has ended.
    std::unique_ptr<QObject> m_context;

    // The pass running and the recording it measures.
    std::thread m_pass;
    std::shared_ptr<Recording> m_running;
    // The recording followed, waiting while another is measured.
    std::weak_ptr<Recording> m_waiting;

    // The last result, and whose it is.
    std::weak_ptr<Recording> m_measuredRecording;
    std::shared_ptr<const CallMeasures> m_measures;
};
