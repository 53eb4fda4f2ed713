/*
 * Tests the source that hands out a transcript given to it as JSON instead of recognising speech.
 * The text is parsed at once in setJson, while start only arranges for the result to be signalled
 * later from the event loop, so the tests connect their spies before starting and then wait.
 */
#include "speech/HostTranscriptSource.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

const QByteArray good = R"({"legs":[{"leg":0,"words":[{"word":"привет","start":0.5,"end":0.9}]}]})";

TEST(HostTranscriptSource, DeliversTheTranscriptFromTheEventLoop)
{
    HostTranscriptSource source;
    QString error;
    ASSERT_TRUE(source.setJson(good, &error)) << error.toStdString();
    QSignalSpy finished(&source, &TranscriptSource::finished);
    // This source takes its words from the text, so it starts without a recording.
    ASSERT_TRUE(source.start(nullptr));
    EXPECT_TRUE(source.isRunning());
    EXPECT_EQ(finished.count(), 0); // never from inside start()
    ASSERT_TRUE(finished.wait(1000));
    EXPECT_EQ(finished.at(0).at(0).value<Transcript>().toJson(), source.transcript().toJson());
    EXPECT_FALSE(source.isRunning());
}

TEST(HostTranscriptSource, ABadTextIsRefusedAndChangesNothing)
{
    HostTranscriptSource source;
    QString error;
    ASSERT_TRUE(source.setJson(good, &error));
    EXPECT_FALSE(source.setJson(R"({"legs":[{"leg":0,"words":[{"word":"x","start":2,"end":1}]}]})", &error));
    EXPECT_EQ(error, QStringLiteral("legs[0].words[0]: end 1 is before start 2"));
    // The transcript accepted earlier is still there: a failed setJson must not leave the source
    // empty or half filled.
    EXPECT_EQ(source.transcript().leg(0)->words.at(0).text, QStringLiteral("привет"));
}

TEST(HostTranscriptSource, ACancelledRunStartedAgainFinishesOnce)
{
    HostTranscriptSource source;
    QSignalSpy finished(&source, &TranscriptSource::finished);
    QSignalSpy cancelled(&source, &TranscriptSource::cancelled);
    // No text was set, which is no obstacle to a run.
    ASSERT_TRUE(source.start(nullptr));
    source.cancel();
    ASSERT_TRUE(source.start(nullptr));
    ASSERT_TRUE(finished.wait(1000));
    // Lets a delivery left over from the cancelled run come through, if there is one; without this
    // the count below could be right merely because it was taken too early.
    QCoreApplication::processEvents();
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(cancelled.count(), 1);
}

} // namespace
