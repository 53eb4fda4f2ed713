#include "SDLPlatformWavDevice.h"

#include "AudioLock.h"
#include "WavDataDelegate.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <cstring>

void audioCallback(void* context, unsigned char* stream, int len)
{
    static_cast<SDLPlatformWavDevice*>(context)->fill(stream, len);
}

SDLPlatformWavDevice::SDLPlatformWavDevice()
{
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1"); // SIGINT and SIGTERM belong to the host
    if (SDL_WasInit(SDL_INIT_AUDIO) == 0)
        SDL_Init(SDL_INIT_AUDIO);
}

SDLPlatformWavDevice::~SDLPlatformWavDevice()
{
    close();
}

bool SDLPlatformWavDevice::open(WavDataDelegate* d)
{
    // Reopening would leave SDL's stream running on the old delegate.
    close();

    dataDelegate = d;
    elapsed = 0;

    SDL_AudioSpec wanted {};
    wanted.freq = d->sampleRate();
    wanted.format = AUDIO_S16LSB;
    wanted.channels = static_cast<Uint8>(d->channels());
    wanted.samples = 1024;
    wanted.callback = audioCallback;
    wanted.userdata = this;

    pendingData[0] = pendingData[1] = nullptr;
    pendingBytes[0] = pendingBytes[1] = 0;

    // fill() divides by both and knows only mono and stereo.
    int result = -1;
    if (d->channels() != 1 && d->channels() != 2)
        SDL_SetError("unsupported channel count %d", d->channels());
    else if (wanted.freq <= 0)
        SDL_SetError("unsupported sample rate %d", wanted.freq);
    else
        // Without a second format to fill in, SDL converts from exactly
        // this one and writes the buffer size it settled on into `wanted`.
        result = SDL_OpenAudio(&wanted, nullptr);

    if (result < 0) {
        std::fprintf(stderr, "Failed to open SDL Audio device: %s\n", SDL_GetError());
        streamOpen = false;
    } else {
        std::printf("opened: freq: %d ch: %d format: %d samples: %d\n",
                    wanted.freq, int(wanted.channels), int(wanted.format), int(wanted.samples));
        std::fflush(stdout);
        AudioLock lock;
        streamOpen = true;
    }
    play();
    return streamOpen;
}

bool SDLPlatformWavDevice::isOpen()
{
    return streamOpen;
}

void SDLPlatformWavDevice::close()
{
    if (!streamOpen)
        return;
    {
        AudioLock lock;
        streamOpen = false;
    }
    // Waits for the audio thread to end, so the lock must be free.
    SDL_CloseAudio();
}

void SDLPlatformWavDevice::reset()
{
    // Pausing inside the lock: a fill slipping in between would count time
    // and take a chunk from the old read position.
    AudioLock lock;
    pendingData[0] = pendingData[1] = nullptr;
    pendingBytes[0] = pendingBytes[1] = 0;
    elapsed = 0;
    pause();
}

void SDLPlatformWavDevice::pause()
{
    if (streamOpen)
        SDL_PauseAudio(1);
}

void SDLPlatformWavDevice::play()
{
    if (streamOpen)
        SDL_PauseAudio(0);
}

void SDLPlatformWavDevice::resumeIfFresh()
{
    if (elapsedMs() == 0)
        play();
}

void SDLPlatformWavDevice::setVolume(int percent)
{
    volumePercent.store(std::clamp(percent, 0, 100), std::memory_order_relaxed);
}

void SDLPlatformWavDevice::applyVolume(unsigned char* buffer, int len) const
{
    const int percent = volumePercent.load(std::memory_order_relaxed);
    if (percent >= 100)
        return;
    // Samples are little-endian 16-bit; a gain below one cannot overflow.
    for (int i = 0; i + 1 < len; i += 2) {
        int16_t s;
        std::memcpy(&s, buffer + i, 2);
        s = static_cast<int16_t>(s * percent / 100);
        std::memcpy(buffer + i, &s, 2);
    }
}

int SDLPlatformWavDevice::elapsedMs()
{
    AudioLock lock;
    return elapsed;
}

bool SDLPlatformWavDevice::takeChunk(int c)
{
    if (!dataDelegate->nextChunk(&pendingData[c], &pendingBytes[c], c))
        return false;
    // Whole samples only; a stray byte would shift every sample after it.
    pendingBytes[c] &= ~1u;
    return true;
}

void SDLPlatformWavDevice::fill(unsigned char* buffer, int len)
{
    fillPcm(buffer, len);
    applyVolume(buffer, len);
}

void SDLPlatformWavDevice::fillPcm(unsigned char* buffer, int len)
{
    if (len <= 0)
        return;
    unsigned char* out = buffer;
    unsigned remaining = static_cast<unsigned>(len);
    auto silenceRest = [&] { std::memset(out, 0, remaining); };

    if (!streamOpen) {
        silenceRest();
        return;
    }

    const int channels = dataDelegate->channels();
    elapsed += static_cast<int>((static_cast<long long>(len / 2) * 1000 / dataDelegate->sampleRate()) / channels);

    while (remaining > 0) {
        if (pendingBytes[0] == 0 && !takeChunk(0)) {
            std::fputs("Error getting ch 1 chunk\n", stdout);
            if (channels == 1) {
                silenceRest();
                return;
            }
        }

        if (channels == 2) {
            if (pendingBytes[1] == 0 && !takeChunk(1))
                std::fputs("Error getting ch 2 chunk\n", stdout);
            if ((pendingBytes[0] == 0 && pendingBytes[1] == 0) || remaining < 4) {
                silenceRest();
                return;
            }
            // A leg that ends first is padded with zeros until the other
            // leg's chunk is used up, so both legs stay aligned per chunk.
            while (remaining >= 4 && (pendingBytes[0] > 0 || pendingBytes[1] > 0)) {
                for (int c = 0; c < 2; ++c) {
                    if (pendingBytes[c] > 0) {
                        std::memcpy(out, pendingData[c], 2);
                        pendingData[c] += 2;
                        pendingBytes[c] -= 2;
                    } else {
                        out[0] = out[1] = 0;
                    }
                    out += 2;
                }
                remaining -= 4;
            }
        } else {
            const unsigned n = std::min(pendingBytes[0], remaining);
            std::memcpy(out, pendingData[0], n);
            pendingData[0] += n;
            pendingBytes[0] -= n;
            out += n;
            remaining -= n;
        }
    }
}
