#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <functional>

// Runs the event loop until `done` holds or the time is up. Unlike
// QTest::qWaitFor it does not sleep between rounds, so a server that drips
// its answer is not slowed down to the waiting's pace.
inline bool waitUntil(const std::function<bool()>& done, int timeoutMs = 10000)
{
    QElapsedTimer elapsed;
    elapsed.start();
    QTimer wake; // bounds each wait for events
    wake.start(20);
    while (!done()) {
        if (elapsed.hasExpired(timeoutMs))
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

// Lets whatever is already on its way arrive.
inline void settle(int ms = 20)
{
    waitUntil([] { return false; }, ms);
}
