/*
 * Pairs SDL's lock and unlock: held_ remembers the choice, even if the closing flag changes
 * meanwhile.
 */
#include "AudioLock.h"

#include <SDL.h>

namespace {
bool deviceClosing = false; // GUI thread only
} // namespace

void AudioLock::setDeviceClosing(bool closing)
{
    deviceClosing = closing;
}

AudioLock::AudioLock()
    : held_(!deviceClosing)
{
    if (held_)
        SDL_LockAudio();
}

AudioLock::~AudioLock()
{
    if (held_)
        SDL_UnlockAudio();
}
