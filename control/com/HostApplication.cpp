/*
 * Gives a host a QApplication if it has none and runs the event loop for a limited time. create()
 * leaves an existing application in place, run() and quit() work on a stack of running loops, and
 * destroy() takes down only what create() made. The state they share has no lock; run() and quit()
 * refuse threads other than the application's.
 */
#include "control/com/HostApplication.h"

#include "control/com/ModuleLock.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QList>
#include <QThread>
#include <QTimer>

#include <utility>

namespace ax {

namespace {

// QApplication keeps referring to its argument count and vector, and takes
// the options it understands out of the vector.
int argumentCount = 0;
char programName[] = "sonatrix-host";
char platformOption[] = "-platform";
char offscreenPlatform[] = "offscreen";
char* arguments[4] = {};

// Stays null when the application was there before, so destroy() does not delete one it does not
// own.
QApplication* created = nullptr;
// The innermost loop is last; there are several when an event handler calls run() again.
QList<QEventLoop*> loops;
// Remembers a quit() that came while no loop ran. The next run() uses it up and returns at once.
bool quitPending = false;

bool hasDisplay()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

HRESULT onApplicationThread()
{
    const QCoreApplication* application = QCoreApplication::instance();
    if (!application)
        return E_UNEXPECTED;
    return application->thread() == QThread::currentThread() ? S_OK : RPC_E_WRONG_THREAD;
}

} // namespace

HRESULT HostApplication::create()
{
    if (const QCoreApplication* existing = QCoreApplication::instance()) {
        if (!qobject_cast<const QApplication*>(existing))
            return E_UNEXPECTED;
        return existing->thread() == QThread::currentThread() ? S_FALSE : RPC_E_WRONG_THREAD;
    }
    // A platform set in the environment wins. Otherwise, without a display, the offscreen platform
    // is asked for, as a windowing platform could not start.
    const bool headless = qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !hasDisplay();
    arguments[0] = programName;
    arguments[1] = headless ? platformOption : nullptr;
    arguments[2] = headless ? offscreenPlatform : nullptr;
    arguments[3] = nullptr;
    argumentCount = headless ? 3 : 1;
    created = new QApplication(argumentCount, arguments);
    quitPending = false;
    return S_OK;
}

HRESULT HostApplication::run(int timeoutMs)
{
    if (timeoutMs < 0)
        return E_INVALIDARG;
    if (const HRESULT hr = onApplicationThread(); FAILED(hr))
        return hr;
    if (std::exchange(quitPending, false))
        return S_OK;

    QEventLoop loop;
    QTimer timeout;
    timeout.setSingleShot(true);
    timeout.setTimerType(Qt::PreciseTimer);
    // Code 1 marks the timeout and quit() exits with 0, which is how run() tells S_FALSE from
    // S_OK.
    QObject::connect(&timeout, &QTimer::timeout, &loop, [&loop] { loop.exit(1); });
    timeout.start(timeoutMs);
    loops.append(&loop);
    const int code = loop.exec();
    // The loop lives on this stack frame, so its address must leave the list before the return.
    loops.removeOne(&loop);
    return code == 0 ? S_OK : S_FALSE;
}

HRESULT HostApplication::quit()
{
    if (const HRESULT hr = onApplicationThread(); FAILED(hr))
        return hr;
    if (loops.isEmpty())
        quitPending = true;
    else
        loops.last()->exit(0);
    return S_OK;
}

HRESULT HostApplication::destroy()
{
    if (!created)
        return S_FALSE;
    if (created->thread() != QThread::currentThread())
        return RPC_E_WRONG_THREAD;
    // Called from inside run(), the delete would take the application away under a running loop.
    if (!loops.isEmpty())
        return E_UNEXPECTED;
    // A control whose last reference went inside one of its events is
    // deleted from the event loop: give it that turn before counting.
    QCoreApplication::processEvents();
    // processEvents() may leave deferred deletions queued when no loop is running, so they are
    // sent explicitly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The application stays as it is, so the host can release its objects and call again.
    if (ModuleLock::objectCount() > 0)
        return E_UNEXPECTED;
    delete std::exchange(created, nullptr);
    quitPending = false;
    return S_OK;
}

} // namespace ax
