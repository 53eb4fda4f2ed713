// The CPU a ten-minute two-leg call costs to play, as a share of one core
// over the time it plays: without the listening stage (the legs' chunks
// handed to SDL in place), through it at 1x (copied, mixed), at 1x with
// the stretcher running (after a speed change) and at 2x (target: under 5%
// of a core).
//
// Sound goes to SDL's disk driver writing to /dev/null without pacing, so
// the run takes a fraction of real time; the CPU it used is divided by the
// duration of the sound it produced.

#include "audio/AudioLock.h"
#include "audio/SDLPlatformWavDevice.h"
#include "audio/WavDataDelegate.h"
#include "audio/PlayerDataDelegate.h"
#include "recording/PcmStore.h"
#include "tools/SignalGenerator.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

namespace {

constexpr double callSeconds = 600;

std::shared_ptr<PcmStore> legOf(uint32_t seed)
{
    auto leg = std::make_shared<PcmStore>();
    // Talk-like: noise with a syllable rhythm, 1 s on, 0.5 s off.
    std::vector<int16_t> v = rec::SignalGenerator::noise(callSeconds, 8000, seed);
    for (size_t i = 0; i < v.size(); ++i)
        if ((i / 4000) % 3 == 2)
            v[i] /= 100;
    leg->append(v.data(), unsigned(v.size()));
    return leg;
}

const std::shared_ptr<PcmStore>& leg(int i)
{
    static const std::shared_ptr<PcmStore> legs[2] = {legOf(1), legOf(2)};
    return legs[i];
}

// The legs' chunks in place, as playback worked before the listening stage.
class InPlace : public WavDataDelegate {
public:
    int sampleRate() override { return 8000; }
    int channels() override { return 2; }
    bool nextChunk(const char** data, unsigned* bytes, int c) override
    {
        if (m_next[c] >= leg(c)->chunkCount())
            return false;
        *data = reinterpret_cast<const char*>(leg(c)->chunkData(m_next[c]));
        *bytes = leg(c)->chunkSamples(m_next[c]) * 2;
        ++m_next[c];
        return true;
    }
    int startOffsetMs() override { return 0; }

private:
    size_t m_next[2] = {0, 0};
};

double cpuSeconds()
{
    rusage u {};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

// Plays the delegate until `deviceSeconds` of sound went out; the CPU used
// per second of sound, in percent of a core.
void playThrough(benchmark::State& state, WavDataDelegate& delegate, double deviceSeconds)
{
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
    setenv("SDL_DISKAUDIODELAY", "0", 1);
    while (SDL_WasInit(SDL_INIT_AUDIO))
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    SDLPlatformWavDevice backend;
    // Not counting the freshly started audio subsystem.
    const double cpu0 = cpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    if (!backend.open(&delegate)) {
        state.SkipWithError("cannot open SDL's disk driver");
        return;
    }
    while (backend.elapsedMs() < deviceSeconds * 1000)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const double cpu = cpuSeconds() - cpu0;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    backend.close();
    state.SetIterationTime(wall);
    state.counters["cpu_s"] = cpu;
    state.counters["sound_s"] = deviceSeconds;
    state.counters["core_pct"] = 100.0 * cpu / deviceSeconds;
}

void BM_PlayCallInPlace(benchmark::State& state)
{
    for (auto _ : state) {
        InPlace d;
        playThrough(state, d, callSeconds);
    }
}

// state.range(0): the speed in tenths; range(1): 1 to start the stretcher
// even at 1x.
void BM_PlayCallListening(benchmark::State& state)
{
    const double rate = state.range(0) / 10.0;
    for (auto _ : state) {
        PlayerDataDelegate d(leg(0), leg(1));
        ListeningSettings s;
        if (state.range(1)) {
            // A change of speed starts the stretcher, which stays on.
            s.rate = 1.1;
            d.setSettings(s);
            const char* data;
            unsigned bytes;
            d.nextChunk(&data, &bytes, 0);
            d.nextChunk(&data, &bytes, 1);
        }
        s.rate = rate;
        d.setSettings(s);
        playThrough(state, d, callSeconds / rate);
    }
}

} // namespace

BENCHMARK(BM_PlayCallInPlace)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PlayCallListening)
    ->ArgNames({"rate10", "stretcher"})
    ->Args({10, 0})
    ->Args({10, 1})
    ->Args({20, 0})
    ->Args({30, 0})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
