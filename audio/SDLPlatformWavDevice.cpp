#include "SDLPlatformWavDevice.h"

#include "AudioLock.h"
#include "WavDataDelegate.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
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
    pendingData[0] = pendingData[1] = nullptr;
    pendingBytes[0] = pendingBytes[1] = 0;

    if (openDevice()) {
        AudioLock lock;
        streamOpen = true;
        asleep = false;
    }
    play();
    return streamOpen;
}

bool SDLPlatformWavDevice::openDevice()
{
    SDL_AudioSpec wanted {};
    wanted.freq = dataDelegate->sampleRate();
    wanted.format = AUDIO_S16LSB;
    wanted.channels = static_cast<Uint8>(dataDelegate->channels());
    wanted.samples = 1024;
    wanted.callback = audioCallback;
    wanted.userdata = this;

    // fill() divides by both and knows only mono and stereo.
    int result = -1;
    if (dataDelegate->channels() != 1 && dataDelegate->channels() != 2)
        SDL_SetError("unsupported channel count %d", dataDelegate->channels());
    else if (wanted.freq <= 0)
        SDL_SetError("unsupported sample rate %d", wanted.freq);
    else
        // Without a second format to fill in, SDL converts from exactly
        // this one and writes the buffer size it settled on into `wanted`.
        result = SDL_OpenAudio(&wanted, nullptr);

    if (result < 0) {
        std::fprintf(stderr, "Failed to open SDL Audio device: %s\n", SDL_GetError());
        return false;
    }
    // Once per stream: waking from a pause opens the device quietly.
    if (!streamOpen) {
        std::printf("opened: freq: %d ch: %d format: %d samples: %d\n",
                    wanted.freq, int(wanted.channels), int(wanted.format), int(wanted.samples));
        std::fflush(stdout);
    }
    return true;
}

bool SDLPlatformWavDevice::isOpen()
{
    return streamOpen;
}

void SDLPlatformWavDevice::close()
{
    // A close under way must end first: SDL's device is one.
    finishSleeping();
    wakePending = false;
    if (!streamOpen)
        return;
    const bool deviceOpen = !asleep;
    {
        AudioLock lock;
        streamOpen = false;
        asleep = false;
    }
    // Waits for the audio thread to end, so the lock must be free.
    if (deviceOpen)
        SDL_CloseAudio();
}

void SDLPlatformWavDevice::reset()
{
    // Pausing inside the lock: a fill slipping in between would count time
    // and take a chunk from the old read position. The device stays open,
    // for a seek that starts again at once; pause() puts it to sleep.
    wakePending = false; // a wake under way would unpause it
    AudioLock lock;
    pendingData[0] = pendingData[1] = nullptr;
    pendingBytes[0] = pendingBytes[1] = 0;
    elapsed = 0;
    if (streamOpen && !asleep)
        SDL_PauseAudio(1);
}

void SDLPlatformWavDevice::pause()
{
    {
        AudioLock lock;
        closing = streamOpen;
    }
    sleep();
}

void SDLPlatformWavDevice::sleep()
{
    wakePending = false;
    if (streamOpen && !asleep) {
        // From here SDL calls no fill(), so AudioLock may stand aside.
        SDL_PauseAudio(1);
        // SDL_CloseAudio() lets the audio thread finish its buffer and then
        // drain two more (a third of a second at 8000 Hz): the closer
        // thread waits for that instead of the caller, who waits only until
        // SDL has marked the device stopped (the closer's first step).
        sleepDone.store(false);
        closerStarted = false;
        closer = std::thread([this] {
            {
                std::lock_guard<std::mutex> lock(closerMutex);
                closerStarted = true;
            }
            closerCalled.notify_one();
            SDL_CloseAudio();
            sleepDone.store(true);
        });
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(20);
        {
            // Blocked rather than spinning, the caller leaves the CPU to
            // the closer.
            std::unique_lock<std::mutex> lock(closerMutex);
            closerCalled.wait_until(lock, until, [this] { return closerStarted; });
        }
        while (!sleepDone.load() && SDL_GetAudioStatus() != SDL_AUDIO_STOPPED && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
        asleep = true;
        AudioLock::setDeviceClosing(true);
        // `closing` stays set until the closer is through.
        return;
    }
    if (!closer.joinable())
        closing = false;
}

void SDLPlatformWavDevice::finishSleeping()
{
    if (!closer.joinable())
        return;
    closer.join();
    AudioLock::setDeviceClosing(false);
    closing = false;
}

bool SDLPlatformWavDevice::waking()
{
    if (wakePending && sleepDone.load())
        play();
    return wakePending;
}

void SDLPlatformWavDevice::play()
{
    if (!streamOpen)
        return;
    if (asleep) {
        // SDL's device cannot open again before it has closed: woken
        // within its close, the stream wakes once the closer is through
        // (see waking()), not holding up the caller meanwhile.
        if (!sleepDone.load()) {
            wakePending = true;
            return;
        }
        wakePending = false;
        finishSleeping();
        if (!openDevice()) {
            // Another stream took the device meanwhile; this one is gone.
            streamOpen = asleep = false;
            return;
        }
        asleep = false;
    }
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

    if (!streamOpen || closing) {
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
