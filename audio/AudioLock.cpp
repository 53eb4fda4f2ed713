/*
 * Ties SDL_LockAudio() and SDL_UnlockAudio() to construction and destruction.
 */
#include "AudioLock.h"

#include <SDL.h>

AudioLock::AudioLock()
{
    SDL_LockAudio();
}

AudioLock::~AudioLock()
{
    SDL_UnlockAudio();
}
