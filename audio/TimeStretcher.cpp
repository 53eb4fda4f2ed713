/*
 * Wraps one SoundTouch object: the constructor fixes the format and the tuning, put() feeds frames
 * in, and take() draws whatever output has formed. Counts are frames, so 100 stereo frames are 200
 * floats.
 */
#include "TimeStretcher.h"

#include <SoundTouch.h>

TimeStretcher::TimeStretcher(int channels, int sampleRate)
    : m_touch(std::make_unique<soundtouch::SoundTouch>())
{
    m_touch->setChannels(unsigned(channels));
    m_touch->setSampleRate(unsigned(sampleRate));
    // Short sequences suit speech: with the defaults (made for music)
    // syllables at 8 kHz come out with an echo at high tempos.
    m_touch->setSetting(SETTING_SEQUENCE_MS, 40);
    m_touch->setSetting(SETTING_SEEKWINDOW_MS, 15);
    m_touch->setSetting(SETTING_OVERLAP_MS, 8);
    m_touch->setSetting(SETTING_USE_QUICKSEEK, 0);
}

// Defaulted here, where SoundTouch is a complete type; unique_ptr could not delete it from the
// header.
TimeStretcher::~TimeStretcher() = default;

void TimeStretcher::setTempo(double tempo)
{
    m_touch->setTempo(tempo);
}

void TimeStretcher::put(const float* frames, unsigned count)
{
    m_touch->putSamples(frames, count);
}

// May return fewer than max, and 0 when no output is ready.
unsigned TimeStretcher::take(float* frames, unsigned max)
{
    return m_touch->receiveSamples(frames, max);
}

unsigned TimeStretcher::ready() const
{
    return m_touch->numSamples();
}

unsigned TimeStretcher::pending() const
{
    return m_touch->numUnprocessedSamples();
}

void TimeStretcher::flush()
{
    m_touch->flush();
}

void TimeStretcher::clear()
{
    m_touch->clear();
}
