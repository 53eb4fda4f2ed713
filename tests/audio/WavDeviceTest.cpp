#include "AudioTestSupport.h"

#include "audio/WavDevice.h"
#include "audio/PlayerDataDelegate.h"

#include <QMetaMethod>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

using namespace audiotest;

namespace {

// Waits for the next position report and returns it, or -1.
int nextReport(QSignalSpy& reports)
{
    // Reports queued before the call say nothing about the device's present state, so they are
    // dropped and first() is one that arrived during the wait.
    reports.clear();
    if (!reports.wait(2000))
        return -1;
    return reports.first().at(0).toInt();
}

// Sixty seconds of mono: more than any of these tests plays.
std::unique_ptr<PlayerDataDelegate> monoDelegate(int fromSecond = 0)
{
    // The leg is built once and shared by all delegates made here. Each delegate keeps its own
    // reading position, so seeking one does not move another.
    static const std::shared_ptr<PcmStore> leg = legOf(pcm(60 * 8000, 1));
    auto delegate = std::make_unique<PlayerDataDelegate>(leg, nullptr);
    delegate->seekSeconds(fromSecond);
    return delegate;
}

// Waits for a report of at least `ms` and returns it, or -1 after a few
// seconds without one.
int reportFrom(QSignalSpy& reports, int ms)
{
    // The bound counts reports, not time. Silence ends the loop earlier, because the -1 from
    // nextReport() is passed straight on after its two seconds.
    for (int tries = 0; tries < 100; ++tries) {
        const int p = nextReport(reports);
        if (p < 0 || p >= ms)
            return p;
    }
    return -1;
}

bool startsWith(const std::string& s, const char* prefix)
{
    // Searching backwards from position 0 can only match at the very start, so the rest of the
    // string is not scanned.
    return s.rfind(prefix, 0) == 0;
}

TEST(WavDevice, MetaObjectHasTheSignalsAndSlotsInOrder)
{
    struct Method {
        QMetaMethod::MethodType type;
        const char* signature;
        const char* returns;
        QList<QByteArray> parameters;
    };
    // Methods are compared by index, so adding, removing or reordering a signal or slot in the
    // class means changing this table too.
    const Method expected[] = {
        {QMetaMethod::Signal, "positionChanged(int)", "void", {"p"}},
        {QMetaMethod::Slot, "start()", "bool", {}},
        {QMetaMethod::Slot, "stop()", "void", {}},
        {QMetaMethod::Slot, "pause()", "void", {}},
        {QMetaMethod::Slot, "restart()", "void", {}},
        {QMetaMethod::Slot, "reset()", "void", {}},
        {QMetaMethod::Slot, "setVolume(int)", "void", {"v"}},
        {QMetaMethod::Slot, "poll()", "void", {}},
    };
    const QMetaObject& mo = WavDevice::staticMetaObject;
    EXPECT_STREQ(mo.className(), "WavDevice");
    // The offset skips what QObject declares. This must be an ASSERT, because the loop below
    // indexes both lists by the same count.
    ASSERT_EQ(mo.methodCount() - mo.methodOffset(), int(std::size(expected)));
    for (int i = 0; i < int(std::size(expected)); ++i) {
        const QMetaMethod m = mo.method(mo.methodOffset() + i);
        SCOPED_TRACE(expected[i].signature);
        EXPECT_EQ(m.methodType(), expected[i].type);
        EXPECT_EQ(m.methodSignature(), expected[i].signature);
        EXPECT_STREQ(m.typeName(), expected[i].returns);
        EXPECT_EQ(m.parameterNames(), expected[i].parameters);
        EXPECT_EQ(m.access(), QMetaMethod::Public);
    }
}

TEST(WavDevice, StartWithoutDelegateThrowsAndChangesNothing)
{
    useDriver("dummy");
    WavDevice device;
    QSignalSpy reports(&device, &WavDevice::positionChanged);
    try {
        device.start();
        ADD_FAILURE() << "start() returned";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "Attempt to start wav device without data delegate!");
    }
    EXPECT_FALSE(device.isRunning());
    EXPECT_EQ(SDL_GetAudioStatus(), SDL_AUDIO_STOPPED);
    // The event loop runs for a while here, so a report set going by the failed start would still
    // be caught.
    QTest::qWait(120);
    EXPECT_EQ(reports.size(), 0);
}

// Playing -> Paused -> Playing -> Stopped -> Playing -> Closed -> Playing,
// on the dummy driver, which asks for a buffer every 128 ms.
TEST(WavDevice, StatesAndPositionReports)
{
    useDriver("dummy");
    WavDevice device;
    device.setDelegate(monoDelegate(2));
    QSignalSpy reports(&device, &WavDevice::positionChanged);
    WarningLog warnings;
    // Playback begins at second 2 and moves by 1024 samples at 8000 Hz, which is 128 ms: 2000,
    // 2128 and 2256 are on the grid, 2100 is not. The -1 of a timed-out wait fails as well.
    auto onGrid = [](int p) { return p >= 2000 && (p - 2000) % 128 == 0; };

    // The capture spans both starts, so a single "opened" line proves that the second start opened
    // nothing.
    testing::internal::CaptureStdout();
    ASSERT_TRUE(device.start());
    ASSERT_TRUE(device.start()); // keeps the open stream
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "opened: freq: 8000 ch: 1 format: 32784 samples: 1024\n");
    EXPECT_TRUE(device.isRunning());

    int p = 0;
    while (p < 2000 + 3 * 128) {
        const int next = nextReport(reports);
        ASSERT_TRUE(onGrid(next)) << next;
        // A position may be reported twice, so only a step backwards is an error.
        ASSERT_GE(next, p);
        p = next;
    }

    device.pause();
    EXPECT_FALSE(device.isRunning());
    reports.clear();
    // 200 ms is longer than one buffer, so a device that kept playing would have moved on and
    // reported.
    QTest::qWait(200);
    EXPECT_EQ(reports.size(), 0);

    device.restart();
    EXPECT_TRUE(device.isRunning());
    const int resumed = nextReport(reports);
    EXPECT_GE(resumed, p);
    EXPECT_TRUE(onGrid(resumed)) << resumed;
    // The loop above left p at 2384 or more, and two further buffers bring it to at least 2640. A
    // restart from second 2 can then be told from one that carries on.
    p = reportFrom(reports, resumed + 2 * 128);
    ASSERT_GT(p, 0);

    device.stop();
    EXPECT_EQ(warnings.lines, QStringList {"WavDevice::stop()"});
    EXPECT_FALSE(device.isRunning());
    // Paused, for a seek's start() to come; asleep after a quarter second.
    EXPECT_EQ(SDL_GetAudioStatus(), SDL_AUDIO_PAUSED);
    reports.clear();
    QTest::qWait(200);
    EXPECT_EQ(reports.size(), 0);

    testing::internal::CaptureStdout();
    ASSERT_TRUE(device.start());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    const int restarted = nextReport(reports);
    EXPECT_TRUE(onGrid(restarted)) << restarted;
    EXPECT_LT(restarted, p); // counted from zero again

    device.reset();
    // Resetting a playing device goes through stop(), hence the second warning, and then closes
    // the stream, so the start after it has to open a new one.
    EXPECT_EQ(warnings.lines, (QStringList {"WavDevice::stop()", "WavDevice::stop()"}));
    EXPECT_FALSE(device.isRunning());
    EXPECT_EQ(SDL_GetAudioStatus(), SDL_AUDIO_STOPPED);

    testing::internal::CaptureStdout();
    ASSERT_TRUE(device.start());
    EXPECT_TRUE(startsWith(testing::internal::GetCapturedStdout(), "opened: "));
    EXPECT_TRUE(onGrid(nextReport(reports)));
}

// The back-end and the delegate go with the device; a fill still running on
// either is a use after free.
TEST(WavDevice, DestroyedWhilePlayingClosesTheStreamFirst)
{
    useDriver("dummy");
    auto device = std::make_unique<WavDevice>();
    device->setDelegate(monoDelegate());
    QSignalSpy reports(device.get(), &WavDevice::positionChanged);
    ASSERT_TRUE(device->start());
    // A report of 128 ms means one whole buffer was played, so the audio thread is known to be at
    // work when the device goes.
    ASSERT_GE(reportFrom(reports, 128), 128);
    // This destroys the device through its unique_ptr; it is not a call to WavDevice::reset().
    device.reset();
    EXPECT_EQ(SDL_GetAudioStatus(), SDL_AUDIO_STOPPED);
    // More than two buffer periods pass, time enough for a late fill to touch the freed objects
    // and show itself.
    QTest::qWait(300);
}

TEST(WavDevice, BackendThatCannotOpenMakesStartFailAndRetryLater)
{
    useDriver("no-such-driver");
    WavDevice device;
    device.setDelegate(monoDelegate());
    QSignalSpy reports(&device, &WavDevice::positionChanged);

    testing::internal::CaptureStderr();
    EXPECT_FALSE(device.start());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(startsWith(err, "Failed to open SDL Audio device: ")) << err;
    EXPECT_EQ(err.back(), '\n');
    EXPECT_FALSE(device.isRunning());

    // With no stream open, each of these must do nothing: no crash, no report, and no state that
    // would block the later start.
    device.pause();
    device.restart();
    device.stop();
    device.reset();
    QTest::qWait(120);
    EXPECT_EQ(reports.size(), 0);

    // Once there is a device, the next start plays.
    useDriver("dummy");
    ASSERT_TRUE(device.start());
    EXPECT_GE(nextReport(reports), 0);
}

// fill() knows mono and stereo only; a delegate without a leg must not
// reach it.
TEST(WavDevice, DelegateWithoutChannelsIsRefused)
{
    useDriver("dummy");
    WavDevice device;
    // The channel count follows from the legs: one leg plays as mono, two as stereo, and none
    // gives the 0 in the message.
    device.setDelegate(std::make_unique<PlayerDataDelegate>(nullptr, nullptr));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(device.start());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Failed to open SDL Audio device: unsupported channel count 0\n");
    EXPECT_EQ(SDL_GetAudioStatus(), SDL_AUDIO_STOPPED);
}

// SDL has one stream per process. A second device fails to start, and its
// pausing, stopping and closing leave the first one's stream alone.
TEST(WavDevice, SecondDeviceLeavesTheFirstOnesStreamAlone)
{
    useDriver("dummy");
    WavDevice first, second;
    first.setDelegate(monoDelegate());
    second.setDelegate(monoDelegate());
    QSignalSpy reports(&first, &WavDevice::positionChanged);
    ASSERT_TRUE(first.start());

    testing::internal::CaptureStderr();
    EXPECT_FALSE(second.start());
    EXPECT_TRUE(startsWith(testing::internal::GetCapturedStderr(), "Failed to open SDL Audio device: "));
    second.pause();
    second.stop();
    second.reset();

    EXPECT_EQ(SDL_GetAudioStatus(), SDL_AUDIO_PLAYING);
    const int before = nextReport(reports);
    ASSERT_GE(before, 0);
    // before + 1 asks for any progress at all. On the 128 ms grid that is the next buffer, so the
    // first stream is really running and not merely marked as playing.
    EXPECT_GT(reportFrom(reports, before + 1), before);
}

} // namespace

namespace {

// Paused or stopped, the stream sleeps: SDL's device is closed, so the
// disk driver's file stops growing (no silence written, no audio thread
// waking), and no position is reported.
TEST(WavDevice, PausedOrStoppedWritesNothingAndWakesNothing)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("out.raw");
    useDriver("disk", file, "20");
    WavDevice device;
    device.setDelegate(monoDelegate());
    QSignalSpy reports(&device, &WavDevice::positionChanged);
    ASSERT_TRUE(device.start());
    const int before = reportFrom(reports, 500);
    ASSERT_GE(before, 500);

    auto written = [&] { return QFileInfo(file).size(); };
    for (const char* how : {"pause", "stop"}) {
        SCOPED_TRACE(how);
        if (std::string(how) == "pause") {
            device.pause();
        } else {
            device.stop();
            // A seek starts again at once; a stop falls asleep soon after.
            EXPECT_EQ(SDL_GetAudioStatus(), SDL_AUDIO_PAUSED);
            QTest::qWait(300);
        }
        EXPECT_EQ(SDL_GetAudioStatus(), SDL_AUDIO_STOPPED);
        // SDL's close goes on apart from the caller: it lets two buffers
        // drain (256 ms here) before the disk driver flushes what was
        // played before the pause and closes its file.
        QTest::qWait(400);
        const qint64 size = written();
        reports.clear();
        QTest::qWait(300);
        EXPECT_EQ(written(), size);
        EXPECT_EQ(reports.size(), 0);
        // Awake again (the disk driver starts its file anew), it reports on.
        device.restart();
        ASSERT_GE(nextReport(reports), 0);
    }
    device.reset();
}

} // namespace
