/*
 * Drives the back-end from three timers: one reports the position every 50 ms, one puts a stopped
 * stream to sleep after 250 ms, and one calls waking() every 10 ms until it returns false.
 * m_running gates the reports and the sleep. start() needs a delegate; restart() needs an open
 * stream and otherwise does nothing.
 */
#include "WavDevice.h"

#include "SDLPlatformWavDevice.h"
#include "WavDataDelegate.h"

#include <QtDebug>

#include <algorithm>
#include <stdexcept>

WavDevice::WavDevice(QObject* parent)
    : QObject(parent)
    , m_backend(std::make_unique<SDLPlatformWavDevice>())
{
    connect(&m_pollTimer, &QTimer::timeout, this, &WavDevice::poll);
    m_sleepTimer.setSingleShot(true);
    m_sleepTimer.setInterval(250);
    connect(&m_sleepTimer, &QTimer::timeout, this, [this] {
        if (!m_running)
            m_backend->pause();
    });
    m_wakeTimer.setInterval(10);
    connect(&m_wakeTimer, &QTimer::timeout, this, [this] {
        if (!m_backend->waking())
            m_wakeTimer.stop();
    });
}

WavDevice::~WavDevice()
{
    // Members are destroyed in reverse order, m_delegate before m_backend, so the stream has to be
    // closed in this body.
    m_pollTimer.stop();
    m_sleepTimer.stop();
    m_wakeTimer.stop();
    // The audio thread must be gone before the delegate is.
    m_backend->close();
}

void WavDevice::setDelegate(std::unique_ptr<WavDataDelegate> delegate)
{
    if (m_delegate)
        reset();
    // Deletes the previous delegate, so it has to follow reset(), which closes the stream that
    // reads it.
    m_delegate = std::move(delegate);
}

void WavDevice::releaseDelegate()
{
    if (!m_delegate)
        return;
    reset();
    m_delegate.reset();
}

bool WavDevice::start()
{
    if (!m_delegate)
        throw std::logic_error("Attempt to start wav device without data delegate!");
    if (!m_backend->isOpen()) {
        if (!m_backend->open(m_delegate.get()))
            return false;
        m_backend->setVolume(m_volume);
    }
    m_running = true;
    // A start() 100 ms after stop() cancels the remaining 150 ms, so the stream does not fall
    // asleep.
    m_sleepTimer.stop();
    m_backend->resumeIfFresh();
    if (m_backend->waking())
        m_wakeTimer.start();
    m_pollTimer.start(50);
    return true;
}

void WavDevice::stop()
{
    qWarning("WavDevice::stop()");
    m_running = false;
    m_backend->reset();
    m_pollTimer.stop();
    m_sleepTimer.start();
}

void WavDevice::pause()
{
    m_running = false;
    // Paused, nothing wakes: neither the reports nor the audio thread.
    m_pollTimer.stop();
    m_wakeTimer.stop();
    m_backend->pause();
}

void WavDevice::restart()
{
    if (!m_backend->isOpen())
        return;
    m_sleepTimer.stop();
    m_backend->play();
    if (m_backend->waking())
        m_wakeTimer.start();
    m_running = true;
    // After pause() and stop() the reports are off as well.
    if (!m_pollTimer.isActive())
        m_pollTimer.start(50);
}

void WavDevice::reset()
{
    stop();
    // stop() has just armed this timer; a closed stream needs no sleep.
    m_sleepTimer.stop();
    m_wakeTimer.stop();
    m_backend->close();
}

void WavDevice::setVolume(int v)
{
    // 130 becomes 100 and -5 becomes 0; start() applies the kept level after opening the stream.
    m_volume = std::clamp(v, 0, 100);
    m_backend->setVolume(m_volume);
}

void WavDevice::poll()
{
    if (!m_running || !m_delegate)
        return;
    m_backend->resumeIfFresh();
    if (m_backend->waking() && !m_wakeTimer.isActive())
        m_wakeTimer.start();
    emit positionChanged(m_delegate->positionMs(m_backend->elapsedMs()));
}
