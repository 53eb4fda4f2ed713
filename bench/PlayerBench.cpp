// A one-hour recording from a local file: the time from add() to the first
// audio SDL receives (target: under 300 ms), and the longest stretch the
// GUI thread stays away from its event loop while the rest is read
// (target: under 50 ms), with the widget shown and playing.
//
// Sound goes to SDL's disk driver, paced at 128 times real time; a watcher
// thread reports when the first non-silent sample reaches the file.

#include "BenchApplication.h"

#include "player/Player.h"
#include "recording/Recording.h"
#include "tools/RecordingWriter.h"
#include "tools/SignalGenerator.h"
#include "tools/ULawStreamEncoder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

QTemporaryDir& scratch()
{
    static QTemporaryDir dir;
    return dir;
}

// An hour of one mu-law leg, written once.
const QString& hourRecording()
{
    static const QString path = [] {
        std::vector<int16_t> pcm = rec::SignalGenerator::sine(440, 3600, 12000);
        rec::RecordingWriter writer;
        writer.add(rec::ULawStreamEncoder().encode(std::move(pcm)));
        const QString p = scratch().path() + QStringLiteral("/hour.ogg");
        writer.writeFile(p.toStdString());
        return p;
    }();
    return path;
}

// True once the file holds a sample that is not silence.
bool hasSound(const char* path)
{
    FILE* f = std::fopen(path, "rb");
    if (!f)
        return false;
    int16_t buf[4096];
    bool found = false;
    size_t n;
    while (!found && (n = std::fread(buf, 2, 4096, f)) > 0)
        for (size_t i = 0; i < n && !found; ++i)
            found = buf[i] != 0;
    std::fclose(f);
    return found;
}

void BM_PlayerHourFromLocalFile(benchmark::State& state)
{
    benchApplication();
    const QString recording = hourRecording();
    const QByteArray soundFile = (scratch().path() + QStringLiteral("/sound.raw")).toLocal8Bit();

    double firstAudioMs = 0, worstGapMs = 0, downloadS = 0, playingMs = 0;
    for (auto _ : state) {
        std::remove(soundFile.constData());
        while (SDL_WasInit(SDL_INIT_AUDIO))
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", soundFile.constData(), 1);
        // Paced at 128 times real time: the file grows slowly enough to
        // watch, and the pacing adds no delay of its own to the first buffer.
        setenv("SDL_DISKAUDIODELAY", "1", 1);

        auto player = std::make_unique<Player>();
        player->resize(900, 200);
        player->show();
        QCoreApplication::processEvents();

        std::atomic<bool> stop {false};
        std::atomic<Clock::rep> heard {0};
        std::thread watcher([&] {
            while (!stop && !hasSound(soundFile.constData()))
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            heard = Clock::now().time_since_epoch().count();
        });

        // The event loop's view of the GUI thread: a tick every millisecond
        // whenever it gets there.
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        QElapsedTimer sinceTick;
        double gap = 0;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            gap = std::max(gap, sinceTick.nsecsElapsed() / 1e6);
            sinceTick.restart();
        });

        Clock::time_point started {};
        QObject::connect(player.get(), &Player::nowPlaying, [&](const QString& url) {
            if (!url.isEmpty() && started == Clock::time_point {})
                started = Clock::now();
        });

        bool complete = false;
        QObject::connect(player.get(), &Player::downloading, [&](const QString&, const QString& status, int) {
            if (status == QLatin1String("complete"))
                complete = true;
        });

        const Clock::time_point start = Clock::now();
        tick.start(1);
        sinceTick.start();
        player->add(QUrl::fromLocalFile(recording).toString());
        // add() returns before any byte is read; the file is read from the
        // event loop while the first sound comes.
        while (!complete || !heard)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        tick.stop();
        const Clock::time_point done = Clock::now();
        stop = true;
        watcher.join();

        firstAudioMs = std::chrono::duration<double, std::milli>(Clock::time_point(Clock::duration(heard.load())) - start).count();
        worstGapMs = gap;
        downloadS = std::chrono::duration<double>(done - start).count();
        playingMs = std::chrono::duration<double, std::milli>(started - start).count();
        const auto& recording = player->recording();
        if (!player->isActive() || !recording || recording->duration() < 3599.9)
            state.SkipWithError("the recording was not read whole, or did not play");
        player.reset();
        state.SetIterationTime(firstAudioMs / 1000);
    }
    state.counters["first_audio_ms"] = firstAudioMs;
    state.counters["worst_gui_block_ms"] = worstGapMs;
    state.counters["download_s"] = downloadS;
    state.counters["stream_started_ms"] = playingMs;
}
BENCHMARK(BM_PlayerHourFromLocalFile)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
