// The GUI thread's cost of pausing and resuming the sound device: the worst
// of 20 pause() and 20 restart() calls on SDL's dummy and disk drivers, with
// the device playing a while between them as a listener would.
//
//   build/bench/pause-latency [gap-ms]

#include "audio/WavDataDelegate.h"
#include "audio/WavDevice.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// A second of a quiet tone, over and over.
class ToneDelegate : public WavDataDelegate {
public:
    ToneDelegate()
        : pcm_(8000)
    {
        for (size_t i = 0; i < pcm_.size(); ++i)
            pcm_[i] = short((i * 37) % 2000 - 1000);
    }
    int sampleRate() override { return 8000; }
    int channels() override { return 1; }
    bool nextChunk(const char** data, unsigned* bytes, int) override
    {
        *data = reinterpret_cast<const char*>(pcm_.data());
        *bytes = unsigned(pcm_.size() * 2);
        return true;
    }
    int startOffsetMs() override { return 0; }

private:
    std::vector<short> pcm_;
};

void report(const char* what, std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    std::printf("  %-9s min %7.3f  median %7.3f  max %7.3f ms  (%zu calls)\n", what, ms.front(), ms[ms.size() / 2],
                ms.back(), ms.size());
}

void run(const char* driver, int gapMs)
{
    while (SDL_WasInit(SDL_INIT_AUDIO))
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    setenv("SDL_AUDIODRIVER", driver, 1);
    WavDevice device;
    device.setDelegate(std::make_unique<ToneDelegate>());
    if (!device.start()) {
        std::printf("%s: cannot open\n", driver);
        return;
    }
    std::vector<double> pauses, resumes;
    QElapsedTimer t;
    for (int i = 0; i < 20; ++i) {
        QTest::qWait(gapMs);
        t.start();
        device.pause();
        pauses.push_back(t.nsecsElapsed() / 1e6);
        QTest::qWait(gapMs);
        t.start();
        device.restart();
        resumes.push_back(t.nsecsElapsed() / 1e6);
    }
    device.reset();
    std::printf("%s driver, %d ms between calls:\n", driver, gapMs);
    report("pause()", pauses);
    report("restart()", resumes);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int gap = argc > 1 ? std::atoi(argv[1]) : 300;
    // The disk driver's file in memory where there is a tmpfs: opening it
    // anew on a busy disk would measure the disk, not the device.
    const QString base = QFileInfo(QStringLiteral("/dev/shm")).isWritable() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    QTemporaryDir dir(base + QStringLiteral("/pause-latency-XXXXXX"));
    setenv("SDL_DISKAUDIOFILE", dir.filePath("out.raw").toLocal8Bit().constData(), 1);
    setenv("SDL_DISKAUDIODELAY", "20", 1);
    run("dummy", gap);
    run("disk", gap);
    return 0;
}
