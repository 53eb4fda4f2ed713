#include "WavDevice.h"

#include "SDLPlatformWavDevice.h"
#include "WavDataDelegate.h"

#include <QtDebug>

#include <cstdint>
#include <stdexcept>

WavDevice::WavDevice(QObject* parent)
    : QObject(parent)
    , backend(std::make_unique<SDLPlatformWavDevice>())
{
    connect(&pollTimer, &QTimer::timeout, this, &WavDevice::poll);
}

WavDevice::~WavDevice()
{
    pollTimer.stop();
    // The audio thread must be gone before the owner deletes the delegate.
    backend->close();
}

bool WavDevice::start()
{
    if (!delegate)
        throw std::logic_error("Attempt to start wav device without data delegate!");
    if (!backend->isOpen() && !backend->open(delegate))
        return false;
    stopped = false;
    backend->resumeIfFresh();
    pollTimer.start(50);
    return true;
}

void WavDevice::stop()
{
    qWarning("WavDevice::stop()");
    stopped = true;
    backend->reset();
    pollTimer.stop();
}

void WavDevice::pause()
{
    stopped = true;
    backend->pause();
}

void WavDevice::restart()
{
    backend->play();
    stopped = false;
}

void WavDevice::reset()
{
    stop();
    backend->close();
}

void WavDevice::setVolume(int v)
{
    backend->setVolume(static_cast<std::uint16_t>(v));
}

void WavDevice::poll()
{
    if (stopped || !delegate)
        return;
    backend->resumeIfFresh();
    emit positionChanged(delegate->startOffsetMs() + backend->elapsedMs());
}
