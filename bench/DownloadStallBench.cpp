// How long the GUI thread is held while a one-hour recording with two
// Speex legs comes over loopback HTTP and is decoded into a Recording as the
// player's download does it: at full speed, at 1 MB/s and at 128 kB/s; and
// at full speed into a shown player widget that draws the call as it comes
// and starts playing it (sound to SDL's dummy driver).
// Target: no stall above 30 ms at any speed.
//
// A 1 ms precise timer runs beside the transfer; a stall is the gap between
// two of its firings, less its 1 ms interval. Counters per speed, over the
// runs: worst_{min,median,max}_ms (each run's worst stall), over50 (stalls
// above 50 ms, all runs), and the decoded hours (a check that the whole
// recording arrived).

#include "BenchApplication.h"
#include "PacedServer.h"

#include "download/RecordingDownload.h"
#include "player/Player.h"
#include "reader/QUrlReader.h"
#include "recording/Recording.h"
#include "tools/RecordingWriter.h"
#include "tools/SignalGenerator.h"
#include "tools/SpeexStreamEncoder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

namespace {

constexpr int Minutes = 60;

// One minute of a leg, encoded once and repeated for the hour: the
// bytes and their decoding cost are those of any hour of speech.
rec::EncodedStream hourOfSpeex(double frequency, uint32_t seed)
{
    std::vector<int16_t> pcm = rec::SignalGenerator::sweep(frequency, frequency * 3, 60, 9000);
    const std::vector<int16_t> noise = rec::SignalGenerator::noise(60, 1500, seed);
    for (size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = int16_t(std::clamp(pcm[i] + noise[i], -32768, 32767));
    const rec::EncodedStream minute = rec::SpeexStreamEncoder().encode(pcm);
    rec::EncodedStream hour = minute;
    hour.pcm.clear();
    hour.packets.resize(minute.headerPackets);
    const int64_t minuteGranule = minute.packets.back().granule;
    for (int m = 0; m < Minutes; ++m) {
        for (size_t p = minute.headerPackets; p < minute.packets.size(); ++p) {
            rec::Packet packet = minute.packets[p];
            packet.granule += m * minuteGranule;
            hour.packets.push_back(std::move(packet));
        }
    }
    return hour;
}

const std::vector<uint8_t>& recording()
{
    static const std::vector<uint8_t> bytes = [] {
        rec::RecordingWriter writer;
        writer.add(hourOfSpeex(300, 1));
        writer.add(hourOfSpeex(500, 2));
        return writer.bytes();
    }();
    return bytes;
}

struct Run {
    qint64 worstNs = 0;
    int over50 = 0;
    double hours = 0;
};

// A 1 ms precise timer beside whatever runs on the thread; each gap beyond
// its interval is a stall.
class StallProbe {
public:
    explicit StallProbe(Run& run)
        : run_(run)
    {
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 now = clock_.nsecsElapsed();
            const qint64 stall = std::max<qint64>(0, now - last_ - 1000000);
            run_.worstNs = std::max(run_.worstNs, stall);
            if (stall > 50000000)
                ++run_.over50;
            last_ = now;
        });
        clock_.start();
        timer_.start(1);
    }

private:
    Run& run_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    QTimer timer_;
};

Run download(const QString& url)
{
    auto rec = std::make_shared<Recording>();
    auto d = std::make_shared<RecordingDownload>(url, rec);
    Run run;
    QEventLoop loop;
    QObject::connect(d->reader(), &QUrlReader::downloadComplete, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    {
        StallProbe probe(run);
        d->start();
        loop.exec();
    }
    run.hours = rec->longestDuration() / 3600;
    return run;
}

Run downloadInPlayer(const QString& url)
{
    while (SDL_WasInit(SDL_INIT_AUDIO))
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    auto player = std::make_unique<Player>();
    player->resize(900, 200);
    player->show();
    QCoreApplication::processEvents();

    Run run;
    bool complete = false;
    QObject::connect(player.get(), &Player::downloading, [&](const QString&, const QString& status, int) {
        if (status == QLatin1String("complete"))
            complete = true;
    });
    {
        StallProbe probe(run);
        player->add(url);
        while (!complete)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    if (player->recording())
        run.hours = player->recording()->longestDuration() / 3600;
    return run;
}

void stalls(benchmark::State& state, qint64 rate, Run (*fetch)(const QString&) = download)
{
    benchApplication();
    recording(); // encoded before the clock runs
    const std::vector<uint8_t>& bytes = recording();
    PacedServer server(QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())), rate);
    std::vector<double> worst;
    int over50 = 0;
    double hours = 0;
    for (auto _ : state) {
        const Run r = fetch(server.url());
        worst.push_back(double(r.worstNs) / 1e6);
        over50 += r.over50;
        hours = r.hours;
    }
    std::sort(worst.begin(), worst.end());
    state.counters["worst_min_ms"] = worst.front();
    state.counters["worst_median_ms"] = worst[worst.size() / 2];
    state.counters["worst_max_ms"] = worst.back();
    state.counters["over50"] = over50;
    state.counters["hours"] = hours;
    state.SetBytesProcessed(state.iterations() * qint64(recording().size()));
}

void BM_DownloadStallFullSpeed(benchmark::State& state)
{
    stalls(state, 0);
}
BENCHMARK(BM_DownloadStallFullSpeed)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_DownloadStall1MBps(benchmark::State& state)
{
    stalls(state, 1000 * 1000);
}
BENCHMARK(BM_DownloadStall1MBps)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_DownloadStall128kBps(benchmark::State& state)
{
    stalls(state, 128 * 1000);
}
BENCHMARK(BM_DownloadStall128kBps)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_DownloadStallPlayerFullSpeed(benchmark::State& state)
{
    stalls(state, 0, downloadInPlayer);
}
BENCHMARK(BM_DownloadStallPlayerFullSpeed)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace
