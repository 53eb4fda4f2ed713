/*
 * Runs the real recogniser on speech synthesised at test time and checks its words, times and
 * signals. Results come from a worker through the event loop, so each test sets up its spies,
 * starts a run and waits for a signal. The tests on the fixture are skipped where the model, flite
 * or sox is missing; the first test needs none of these. Cancelling, destroying and starting again
 * are tried while a long recording is being worked on.
 */
#include "speech/LocalRecogniser.h"

#include "recording/PcmStore.h"
#include "recording/Recording.h"
#include "speech/Recogniser.h"
#include "tests/speech/SpeechMaterial.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

const QString notAvailable = QStringLiteral("speech recognition is not available: ");

// "please cancel my order today" by flite's rms voice over a telephone
// line, after a second of silence; in flite's own timing "cancel" starts
// 0.466 s into its speech.
constexpr double cancelStarts = 1.466;

class LocalRecogniserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString why;
        if (!Recogniser::isAvailable(Recogniser::defaultModelDirectory(), &why))
            GTEST_SKIP() << why.toStdString();
        utterance = SpeechMaterial::telephone(QStringLiteral("please cancel my order today"), QStringLiteral("rms"), &why);
        if (utterance.empty())
            GTEST_SKIP() << why.toStdString();
        // One second of silence at 8000 samples a second, which the expected start of "cancel"
        // counts in: 1 + 0.466.
        utterance.insert(utterance.begin(), 8000, 0);
    }

    std::vector<int16_t> utterance;
};

TEST(LocalRecogniserAvailability, AMissingModelSaysWhyAndDisablesOnlyTheRecogniser)
{
    LocalRecogniser recogniser;
    recogniser.setModelDirectory(QStringLiteral("/nonexistent/model"));
    QString why;
    EXPECT_FALSE(recogniser.isAvailable(&why));
    EXPECT_TRUE(why.startsWith(notAvailable)) << why.toStdString();

    QSignalSpy failed(&recogniser, &TranscriptSource::failed);
    // A missing model does not make start refuse. It reports by the failed signal, after start has
    // returned, so callers have one path for failures.
    ASSERT_TRUE(recogniser.start(SpeechMaterial::recordingOf(std::vector<int16_t>(800))));
    EXPECT_EQ(failed.count(), 0);
    ASSERT_TRUE(failed.wait(1000));
    EXPECT_EQ(failed.at(0).at(0).toString(), why);
    EXPECT_FALSE(recogniser.isRunning());
}

TEST_F(LocalRecogniserTest, RecognisesAShortUtteranceWithTimes)
{
    LocalRecogniser recogniser;
    QSignalSpy progress(&recogniser, &TranscriptSource::progress);
    QSignalSpy finished(&recogniser, &TranscriptSource::finished);
    ASSERT_TRUE(recogniser.start(SpeechMaterial::recordingOf(utterance)));
    // The refused call must not disturb the run under way, whose result is awaited next.
    EXPECT_FALSE(recogniser.start(SpeechMaterial::recordingOf(utterance))); // one run at a time
    ASSERT_TRUE(finished.wait(30000));
    const Transcript transcript = finished.at(0).at(0).value<Transcript>();

    const std::vector<Transcript::Hit> cancel = transcript.search(QStringLiteral("cancel"));
    ASSERT_EQ(cancel.size(), 1u) << transcript.toJson().toStdString();
    // Synthesis and recognition place a word's edge differently, so anything from 1.216 to 1.716
    // will do.
    EXPECT_NEAR(cancel[0].start, cancelStarts, 0.25);
    EXPECT_EQ(transcript.search(QStringLiteral("order")).size(), 1u) << transcript.toJson().toStdString();
    for (const Transcript::Word& w : transcript.leg(0)->words) {
        ASSERT_TRUE(w.confidence);
        EXPECT_GE(*w.confidence, 0);
        EXPECT_LE(*w.confidence, 1);
        // Samples divided by 8000 give the length in seconds, the silence included.
        EXPECT_LE(w.end, utterance.size() / 8000.0);
    }
    // What was also heard: likely enough, inside the call, never the word
    // written at the same place again (a search would find it twice).
    for (const Transcript::Word& a : transcript.leg(0)->alternatives) {
        ASSERT_TRUE(a.confidence);
        EXPECT_GE(*a.confidence, 0.03);
        EXPECT_LE(*a.confidence, 1);
        EXPECT_LT(a.start, a.end);
        EXPECT_LE(a.end, utterance.size() / 8000.0);
        // Two spans overlap when each starts before the other ends. The same text elsewhere in the
        // call is allowed, and so are spans that merely touch.
        for (const Transcript::Word& w : transcript.leg(0)->words)
            EXPECT_FALSE(w.text == a.text && w.start < a.end && a.start < w.end) << a.text.toStdString();
    }
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.last().at(0).toDouble(), 1.0);
}

TEST_F(LocalRecogniserTest, ACancelledRunEndsSoonWithoutAResultAndTheNextRunWorks)
{
    std::vector<int16_t> long_;
    // Long enough that the run is surely still going when it is cancelled after its first progress
    // report.
    for (int i = 0; i < 40; ++i)
        long_.insert(long_.end(), utterance.begin(), utterance.end());
    LocalRecogniser recogniser;
    QSignalSpy progress(&recogniser, &TranscriptSource::progress);
    QSignalSpy finished(&recogniser, &TranscriptSource::finished);
    QSignalSpy cancelled(&recogniser, &TranscriptSource::cancelled);
    ASSERT_TRUE(recogniser.start(SpeechMaterial::recordingOf(long_)));
    // Waiting for progress makes sure the worker is in the middle of decoding; cancelling straight
    // after start would test less.
    ASSERT_TRUE(progress.wait(30000));
    recogniser.cancel();
    // Well before the two minutes of audio could have been recognised.
    ASSERT_TRUE(cancelled.wait(10000));
    EXPECT_LT(progress.last().at(0).toDouble(), 0.5);
    EXPECT_EQ(finished.count(), 0);
    EXPECT_FALSE(recogniser.isRunning());

    // The model loaded for the first run serves the next one.
    ASSERT_TRUE(recogniser.start(SpeechMaterial::recordingOf(utterance)));
    ASSERT_TRUE(finished.wait(30000));
    // The cancelled run left nothing in this spy, so the first entry is the second run's.
    EXPECT_EQ(finished.at(0).at(0).value<Transcript>().search(QStringLiteral("cancel")).size(), 1u);
}

TEST_F(LocalRecogniserTest, ARecordingsWordsDoNotHangOnTheRecordingBefore)
{
    // The decoder's noise estimate used to run on from one recording to
    // the next.
    std::vector<int16_t> noisy = utterance;
    // A fixed seed gives the same noise in each run of the test, and unsigned arithmetic wraps
    // without harm.
    uint32_t seed = 1;
    for (int16_t& s : noisy) {
        seed = seed * 1664525 + 1013904223;
        // The top 12 bits give 0 to 4095, so the noise lies between -2048 and 2047. The clamp
        // keeps loud samples from wrapping round to the opposite sign.
        s = int16_t(std::clamp(int(s) + int(seed >> 20) - 2048, -32768, 32767));
    }
    LocalRecogniser recogniser;
    QSignalSpy finished(&recogniser, &TranscriptSource::finished);
    // One recogniser object for all three, since state carried over within it is what is tested.
    // The noisy recording in the middle would shift any such state, and the first and third
    // results, from equal samples, must then be equal.
    for (const auto* samples : { &utterance, &noisy, &utterance }) {
        ASSERT_TRUE(recogniser.start(SpeechMaterial::recordingOf(*samples)));
        ASSERT_TRUE(finished.wait(30000));
    }
    EXPECT_EQ(finished.at(2).at(0).value<Transcript>(), finished.at(0).at(0).value<Transcript>());
}

TEST_F(LocalRecogniserTest, DestroyedWhileRunningStopsTheWorker)
{
    std::vector<int16_t> long_;
    for (int i = 0; i < 40; ++i)
        long_.insert(long_.end(), utterance.begin(), utterance.end());
    auto recogniser = std::make_unique<LocalRecogniser>();
    QSignalSpy progress(recogniser.get(), &TranscriptSource::progress);
    ASSERT_TRUE(recogniser->start(SpeechMaterial::recordingOf(long_)));
    ASSERT_TRUE(progress.wait(30000));
    // The destructor runs here with the worker busy, and has to end it before the members it uses
    // are gone.
    recogniser.reset();
    // Reports the worker had queued die with the object.
    QCoreApplication::processEvents();
}

TEST_F(LocalRecogniserTest, ARecordingStillArrivingIsNotRead)
{
    auto recording = std::make_shared<Recording>();
    // The samples are there but setEnded is not called, which is how a recording looks while it is
    // still growing. The run starts and then fails with a reason.
    recording->addLeg()->append(utterance.data(), unsigned(utterance.size()));
    LocalRecogniser recogniser;
    QSignalSpy failed(&recogniser, &TranscriptSource::failed);
    ASSERT_TRUE(recogniser.start(recording));
    ASSERT_TRUE(failed.wait(1000));
    EXPECT_EQ(failed.at(0).at(0).toString(), QStringLiteral("the recording has not arrived in full yet"));
}

} // namespace
