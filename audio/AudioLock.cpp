#include "AudioLock.h"

#include <SDL.h>

std::mutex& AudioLock::closing()
{
    static std::mutex m;
    return m;
}

AudioLock::AudioLock()
    : closed_(closing())
{
    SDL_LockAudio();
}

AudioLock::~AudioLock()
{
    SDL_UnlockAudio();
}
