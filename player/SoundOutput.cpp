#include "SoundOutput.h"

#include "audio/PlayerDataDelegate.h"
#include "audio/WavDevice.h"
#include "recording/PcmStore.h"
#include "recording/Recording.h"

#include <cmath>

SoundOutput::SoundOutput(QObject* deviceParent)
    : m_device(new WavDevice(deviceParent))
{
}

SoundOutput::~SoundOutput()
{
    close();
}

bool SoundOutput::open(const std::shared_ptr<Recording>& recording)
{
    // A delegate left from a failed start would keep an open stream
    // reading it.
    close();
    auto delegate = std::make_unique<PlayerDataDelegate>(recording->leg(0), recording->leg(1));
    m_delegate = delegate.get();
    m_device->setDelegate(std::move(delegate));
    updateSilence(recording);
    apply();
    if (m_device->start())
        return true;
    close();
    return false;
}

void SoundOutput::close()
{
    if (!m_delegate)
        return;
    // The device closes the stream before it deletes the delegate.
    m_device->releaseDelegate();
    m_delegate = nullptr;
}

void SoundOutput::seek(int ms, bool run)
{
    if (!m_delegate)
        return;
    // Stopped rather than only paused, the device forgets the audio it had
    // taken and the time it had counted: what follows starts at the seek.
    m_device->stop();
    m_delegate->seekMilliseconds(ms);
    if (run)
        m_device->start();
}

int SoundOutput::startOffsetMs() const
{
    return m_delegate ? m_delegate->startOffsetMs() : 0;
}

void SoundOutput::apply()
{
    if (!m_delegate)
        return;
    m_delegate->setSettings(m_listening);
    m_delegate->setLoop(m_loopSource ? m_loopSource() : std::nullopt);
    m_delegate->setSkips(m_skipSilence ? m_silence.stretches() : std::vector<Span> {});
}

void SoundOutput::setRate(double rate)
{
    if (!std::isfinite(rate))
        return;
    m_listening.rate = ListeningSettings::clampRate(rate);
    if (m_delegate)
        m_delegate->setSettings(m_listening);
}

int SoundOutput::volume() const
{
    return m_device->volume();
}

void SoundOutput::setVolume(int volume)
{
    m_device->setVolume(volume);
}

void SoundOutput::setLevelling(bool on)
{
    m_listening.levelling = on;
    apply();
}

void SoundOutput::setBothEars(bool on)
{
    m_listening.bothEars = on;
    apply();
}

void SoundOutput::setSoloLeg(int leg)
{
    m_listening.solo = leg == 0 || leg == 1 ? leg : -1;
    apply();
}

void SoundOutput::setLegVolume(int leg, int percent)
{
    if (leg != 0 && leg != 1)
        return;
    m_listening.legVolume[leg] = ListeningSettings::clampLegVolume(percent);
    apply();
}

int SoundOutput::legVolume(int leg) const
{
    return leg == 0 || leg == 1 ? m_listening.legVolume[leg] : 0;
}

void SoundOutput::setLegMuted(int leg, bool muted)
{
    if (leg != 0 && leg != 1)
        return;
    m_listening.legMuted[leg] = muted;
    apply();
}

bool SoundOutput::legMuted(int leg) const
{
    return (leg == 0 || leg == 1) && m_listening.legMuted[leg];
}

void SoundOutput::setSkipSilence(bool on, const std::shared_ptr<Recording>& recording)
{
    m_skipSilence = on;
    updateSilence(recording);
    apply();
}

void SoundOutput::updateSilence(const std::shared_ptr<Recording>& recording)
{
    if (!m_skipSilence || !recording)
        return;
    if (m_silenceOf.lock() != recording) {
        m_silence.clear();
        m_silenceOf = recording;
    }
    std::vector<std::shared_ptr<const PcmStore>> legs;
    for (int i = 0; i < recording->legCount(); ++i)
        legs.push_back(recording->leg(i));
    if (m_silence.update(legs, recording->transfer().ended) && m_delegate)
        m_delegate->setSkips(m_silence.stretches());
}

std::optional<SoundOutput::Span> SoundOutput::takeSkip()
{
    if (!m_delegate)
        return std::nullopt;
    Span last;
    if (m_delegate->takeSkips(&last) > 0)
        return last;
    return std::nullopt;
}

void SoundOutput::refreshLoop()
{
    if (m_delegate)
        m_delegate->setLoop(m_loopSource ? m_loopSource() : std::nullopt);
}
