/*
 * Tests the writing of a transcript as WebVTT subtitles: the form of timestamps, the grouping of
 * words into cues and the header. Words of both legs are grouped into phrases, which are put in
 * order of time and cut when they grow long.
 */
#include "speech/WebVtt.h"

#include <gtest/gtest.h>

namespace {

TEST(WebVtt, Timestamps)
{
    EXPECT_EQ(WebVtt::timestamp(0), QStringLiteral("00:00:00.000"));
    // Rounded to the nearest millisecond, not cut off.
    EXPECT_EQ(WebVtt::timestamp(12.3456), QStringLiteral("00:00:12.346"));
    EXPECT_EQ(WebVtt::timestamp(3599.9996), QStringLiteral("01:00:00.000")); // the carry
    // Hours grow past two digits instead of wrapping.
    EXPECT_EQ(WebVtt::timestamp(100 * 3600 + 61.5), QStringLiteral("100:01:01.500"));
}

TEST(WebVtt, CuesArePhrasesByTimeWithTheLegAsVoice)
{
    Transcript t;
    // Leg 0: two phrases parted by a pause; leg 1 speaks between them.
    t.setWords(0, { { QStringLiteral("please"), 1.0, 1.3, {} },
                    { QStringLiteral("cancel"), 1.35, 1.8, {} },
                    { QStringLiteral("thanks"), 6.0, 6.4, {} } });
    t.setWords(1, { { QStringLiteral("Отменено"), 3.0, 3.5, {} }, { QStringLiteral("<b>&"), 3.6, 3.6, {} } });
    // A gap of 0.05 s keeps "please cancel" in one cue, while 4.2 s before "thanks" starts
    // another. Characters that mean markup in WebVTT are escaped in the text.
    EXPECT_EQ(WebVtt::document(t).toStdString(),
              "WEBVTT\n\n"
              "00:00:01.000 --> 00:00:01.800\n<v call>please cancel</v>\n\n"
              "00:00:03.000 --> 00:00:03.600\n<v call2>Отменено &lt;b&gt;&amp;</v>\n\n"
              "00:00:06.000 --> 00:00:06.400\n<v call>thanks</v>\n\n");
}

TEST(WebVtt, LongSpeechIsCutIntoShortCues)
{
    Transcript t;
    std::vector<Transcript::Word> words;
    for (int i = 0; i < 25; ++i)
        words.push_back({ QStringLiteral("w%1").arg(i), i * 0.3, i * 0.3 + 0.25, {} });
    // A word given no length still gets a cue that ends after it starts.
    words.push_back({ QStringLiteral("end"), 20, 20, {} });
    t.setWords(0, words);
    const QList<QByteArray> blocks = WebVtt::cues(t).split('\n');
    QList<QByteArray> timings;
    for (const QByteArray& line : blocks)
        if (line.contains("-->"))
            timings.append(line);
    // The 25 words make cues of ten, ten and five, and the late word a fourth. The first cue ends
    // with its tenth word, at 9 * 0.3 + 0.25 = 2.95.
    ASSERT_EQ(timings.size(), 4);
    EXPECT_EQ(timings[0], "00:00:00.000 --> 00:00:02.950"); // ten words
    EXPECT_EQ(timings[3], "00:00:20.000 --> 00:00:20.001");
    EXPECT_TRUE(WebVtt::cues(t).contains("<v call>w0 w1 w2 w3 w4 w5 w6 w7 w8 w9</v>"));
}

TEST(WebVtt, EmptyTranscriptIsAHeaderAlone)
{
    EXPECT_EQ(WebVtt::document(Transcript()), QByteArray("WEBVTT\n\n"));
}

} // namespace
