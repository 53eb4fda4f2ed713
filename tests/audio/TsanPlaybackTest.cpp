// A download appends to both legs while SDL's audio thread plays them and
// the GUI thread seeks, pauses, stops and replays, the way the player drives
// the wave device. Built with ThreadSanitizer (scripts/tsan-test), any state
// the two threads share outside SDL's audio lock or the store's publication
// order is reported; in any build, what was played must have come from the
// legs, each on its own side. Only the main thread and SDL's audio thread
// run: no Qt threads, whose locks the sanitizer cannot see.

#include "audio/WavDevice.h"
#include "audio/PlayerDataDelegate.h"
#include "recording/PcmStore.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace {

void append(PcmStore& leg, unsigned samples, short value)
{
    const std::vector<short> block(samples, value);
    leg.append(block.data(), samples);
}

TEST(AudioHandOff, DownloadPlaybackSeeksAndStopsShareNothingUnguarded)
{
    // A buffer a millisecond: the audio thread fills about as often as the
    // download appends, a little slower than it.
    int argc = 1;
    char name[] = "audio_tsan_tests";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray sound = QFile::encodeName(dir.filePath(QStringLiteral("sound.raw")));
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", sound.constData(), 1);
    setenv("SDL_DISKAUDIODELAY", "1", 1);

    auto call = std::make_shared<PcmStore>(), call2 = std::make_shared<PcmStore>();
    append(*call, 16000, 1);
    append(*call2, 12000, 2);
    WavDevice device;
    device.setDelegate(std::make_unique<PlayerDataDelegate>(call, call2));
    auto* delegate = static_cast<PlayerDataDelegate*>(device.delegate());
    int furthest = 0;
    QObject::connect(&device, &WavDevice::positionChanged, [&](int p) { furthest = std::max(furthest, p); });
    ASSERT_TRUE(device.start());

    for (int step = 1; step <= 600; ++step) {
        // The download: a quarter second per leg and step, legs uneven.
        append(*call, 2000, short(step));
        append(*call2, 1900, short(-step));

        if (step % 40 == 0) {
            // A seek, alternately near the start and into the chunk the
            // download is filling.
            const int to = step % 80 == 0 ? int(call2->duration()) : 1;
            const bool running = device.isRunning();
            if (running)
                device.stop();
            delegate->seekSeconds(to);
            if (running) {
                ASSERT_TRUE(device.start());
            }
        }
        if (step % 40 == 20) {
            // The player seeks between stop() and start(), or while paused;
            // a seek on its own while playing is as safe.
            delegate->seekSeconds(step % 3);
        }
        if (step % 100 == 50)
            device.pause();
        if (step % 100 == 60)
            device.restart();
        if (step % 200 == 130) {
            // Stop the item and play it again from a new delegate.
            device.reset();
            auto fresh = std::make_unique<PlayerDataDelegate>(call, call2);
            delegate = fresh.get();
            device.setDelegate(std::move(fresh));
            ASSERT_TRUE(device.start());
        }
        device.poll();
        app.processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    device.reset();
    EXPECT_GT(furthest, 0);

    // What was played came from the legs, each on its own side: the left
    // leg holds 1 and the steps, the right one 2 and the negated steps, and
    // gaps are silent. A chunk read while it was handed over, freed or
    // swapped would show other values.
    QFile played(QFile::decodeName(sound));
    ASSERT_TRUE(played.open(QIODevice::ReadOnly));
    const QByteArray bytes = played.readAll();
    std::vector<short> frames(size_t(bytes.size()) / 2);
    std::memcpy(frames.data(), bytes.constData(), frames.size() * 2);
    ASSERT_GT(frames.size(), 16000u);
    size_t strays = 0, voiced = 0;
    for (size_t i = 0; i + 1 < frames.size(); i += 2) {
        const short left = frames[i], right = frames[i + 1];
        strays += left < 0 || left > 600 || (right > 0 && right != 2) || right < -600;
        voiced += left != 0;
    }
    EXPECT_EQ(strays, 0u);
    EXPECT_GT(voiced, 8000u);

    device.releaseDelegate();

    // Destroyed while playing: the stream closes before the delegate goes.
    auto second = std::make_unique<WavDevice>();
    second->setDelegate(std::make_unique<PlayerDataDelegate>(call, call2));
    ASSERT_TRUE(second->start());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    append(*call, 2000, 7);
    second.reset();
}

// What the listener changes while it plays: the speed, the mix, the
// loop and the stretches to skip, while the download appends and the
// audio thread renders (the sound itself is the processor's tests' part).
TEST(AudioHandOff, ListeningChangesWhilePlayingShareNothingUnguarded)
{
    int argc = 1;
    char name[] = "audio_tsan_tests";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
    setenv("SDL_DISKAUDIODELAY", "1", 1);

    auto call = std::make_shared<PcmStore>(), call2 = std::make_shared<PcmStore>();
    append(*call, 16000, 1);
    append(*call2, 12000, 2);
    WavDevice device;
    device.setDelegate(std::make_unique<PlayerDataDelegate>(call, call2));
    auto* delegate = static_cast<PlayerDataDelegate*>(device.delegate());
    int furthest = 0;
    QObject::connect(&device, &WavDevice::positionChanged, [&](int p) { furthest = std::max(furthest, p); });
    ASSERT_TRUE(device.start());
    for (int step = 1; step <= 300; ++step) {
        append(*call, 2000, short(step));
        append(*call2, 1900, short(-step));
        if (step % 30 == 10) {
            // What the listener changes while it plays: the speed and the
            // mix, the loop and the stretches to skip.
            ListeningSettings listening;
            listening.rate = 0.5 + (step % 7) * 0.4;
            listening.bothEars = step % 60 == 10;
            listening.levelling = true;
            delegate->setSettings(listening);
            delegate->setLoop(step % 90 == 10 ? std::optional(PlayerDataDelegate::Span {8000, 24000}) : std::nullopt);
            delegate->setSkips({{uint64_t(step) * 100, uint64_t(step) * 100 + 4000}});
            PlayerDataDelegate::Span last;
            delegate->takeSkips(&last);
        }
        if (step % 50 == 25) {
            device.stop();
            delegate->seekMilliseconds(step * 37);
            ASSERT_TRUE(device.start());
        }
        device.poll();
        app.processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    device.reset();
    EXPECT_GT(furthest, 0);
}

} // namespace
