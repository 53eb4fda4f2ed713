// Recordings written by the standard codec tools, decoded through the
// product's assembly and compared with the tools' own decoding resampled by
// sox to 8 kHz: length to the sample (or nearly, where the codec pads) and a
// signal-to-difference ratio that only the right rate and pitch reach.

#include "PeerTools.h"

#include "recording/PcmStore.h"
#include "tools/EncodedStream.h"
#include "tools/RecordingWriter.h"

#include <gtest/gtest.h>

using namespace rectest;

namespace {

// A speech-band test signal at `rate`, written by sox: two tones and a
// sweep, 2.5 s.
QString makeWav(const QTemporaryDir& dir, int rate, int channels = 1, const QString& name = "in.wav")
{
    const QString path = dir.filePath(name);
    // With one channel, synth makes each sine on a channel of its own and "remix -" mixes the
    // three down to mono.
    QStringList args {"-n", "-r", QString::number(rate), "-b", "16", "-c", QString::number(channels), path,
                      "synth", "2.5", "sine", "440", "sine", "1250", "sine", "300-3000", "remix", "-"};
    // With more channels the mix is left out, so each channel keeps a single tone of its own and a
    // test can tell from the sound which channel it got.
    if (channels > 1)
        args = {"-n", "-r", QString::number(rate), "-b", "16", "-c", QString::number(channels), path,
                "synth", "2.5", "sine", "440", "sine", "1250", "sine", "700", "sine", "2000"};
    // Added after the choice above, so both signals are lowered by 6 dB, which leaves headroom for
    // resampling peaks.
    args << "gain" << "-6";
    runTool("sox", args);
    return path;
}

// FLAC is lossless, so the reference comes straight from the source WAV and not from a peer's
// decoding; any difference left is down to resampling.
TEST(PeerCodecs, FlacAtEveryRateComesOutAt8kHzWithItsLengthAndPitch)
{
    if (const std::string why = missingPeers({"sox", "flac"}); !why.empty())
        GTEST_SKIP() << why;
    // 8000 needs no rate change, 16000 to 96000 include whole-number ratios, and the 11025 family
    // gives fractional ones such as 44100 / 8000 = 5.5125.
    for (int rate : {8000, 11025, 16000, 22050, 32000, 44100, 48000, 96000}) {
        SCOPED_TRACE(rate);
        const QTemporaryDir dir;
        const QString wav = makeWav(dir, rate);
        const QString ogg = dir.filePath("in.oga");
        ASSERT_TRUE(runTool("flac", {"-s", "--ogg", "-o", ogg, wav}));
        const auto recording = decodeFile(readBytes(ogg));
        ASSERT_EQ(recording->legCount(), 1);
        const std::vector<int16_t> ours = samplesOf(recording->leg(0));
        const std::vector<int16_t> reference = soxPcm(dir, wav, 8000);
        // One sample of slack covers rounding: 2.5 s at 11025 Hz is 27562.5 samples, so a whole
        // number of them comes to slightly under or over 20000 at 8 kHz.
        EXPECT_NEAR(double(ours.size()), double(reference.size()), 1.0);
        // A sample out of place, or the wrong pitch, gives well under 20.
        EXPECT_GT(snrDb(reference, ours), 60.0);
        EXPECT_TRUE(recording->warnings().isEmpty()) << recording->warnings().join('\n').toStdString();
    }
}

// Speex is lossy, so the recording is compared with what speexdec makes of the same file; the
// source WAV would differ by the coding loss as well.
TEST(PeerCodecs, SpeexInEveryModeAndPacketingAsSpeexdecDecodesIt)
{
    if (const std::string why = missingPeers({"sox", "speexenc", "speexdec"}); !why.empty())
        GTEST_SKIP() << why;
    const struct {
        const char* what;
        int rate;
        QStringList options;
    } cases[] = {
        {"narrowband", 8000, {"-n"}},
        {"wideband", 16000, {"-w"}},
        {"ultra-wideband", 32000, {"-u"}},
        {"six frames a packet", 8000, {"-n", "--nframes", "6", "--quality", "10"}},
        {"wideband VBR, several frames a packet", 16000, {"-w", "--vbr", "--nframes", "4"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QTemporaryDir dir;
        const QString wav = makeWav(dir, c.rate);
        const QString spx = dir.filePath("in.spx");
        // The options are copied first because << appends to the list it is used on, and the case
        // is const.
        ASSERT_TRUE(runTool("speexenc", QStringList(c.options) << wav << spx));
        const QString decoded = dir.filePath("peer.wav");
        ASSERT_TRUE(runTool("speexdec", {spx, decoded}));
        const auto recording = decodeFile(readBytes(spx));
        ASSERT_EQ(recording->legCount(), 1);
        const std::vector<int16_t> ours = samplesOf(recording->leg(0));
        const std::vector<int16_t> reference = soxPcm(dir, decoded, 8000);
        // Short by the decoder's delay at most (a few ms).
        EXPECT_NEAR(double(ours.size()), double(reference.size()), 8000 * 0.005);
        // The bound is far below FLAC's 60 dB because two separate decodings are compared here,
        // yet a shift in time or pitch would still miss it.
        EXPECT_GT(snrDb(reference, ours), 20.0);
        EXPECT_TRUE(recording->warnings().isEmpty()) << recording->warnings().join('\n').toStdString();
    }
}

TEST(PeerCodecs, OpusAsOpusdecDecodesIt)
{
    if (const std::string why = missingPeers({"sox", "opusenc", "opusdec"}); !why.empty())
        GTEST_SKIP() << why;
    // Opus decodes at 48 kHz whatever the input rate was, so both a narrowband and a full-rate
    // source must come out at 8 kHz with the right pitch.
    for (int rate : {8000, 48000}) {
        SCOPED_TRACE(rate);
        const QTemporaryDir dir;
        const QString wav = makeWav(dir, rate);
        const QString opus = dir.filePath("in.opus");
        ASSERT_TRUE(runTool("opusenc", {"--quiet", "--bitrate", "24", wav, opus}));
        const QString decoded = dir.filePath("peer.wav");
        ASSERT_TRUE(runTool("opusdec", {"--quiet", "--rate", "48000", opus, decoded}));
        const auto recording = decodeFile(readBytes(opus));
        ASSERT_EQ(recording->legCount(), 1);
        const std::vector<int16_t> ours = samplesOf(recording->leg(0));
        const std::vector<int16_t> reference = soxPcm(dir, decoded, 8000);
        // The length is held against the nominal 20000 samples of the source, not opusdec's
        // output, so encoder padding left in at either end would fail here.
        EXPECT_NEAR(double(ours.size()), 2.5 * 8000, 2.0);
        EXPECT_GT(snrDb(reference, ours), 15.0);
    }
}

// A-law at 8 kHz needs no resampling and each byte stands for one fixed 16-bit value, so the
// samples must be equal and no signal ratio is needed.
TEST(PeerCodecs, ALawIsBitExactAgainstSox)
{
    if (const std::string why = missingPeers({"sox"}); !why.empty())
        GTEST_SKIP() << why;
    const QTemporaryDir dir;
    const QString wav = makeWav(dir, 8000);
    const QString al = dir.filePath("in.al");
    ASSERT_TRUE(runTool("sox", {wav, "-t", "al", al}));
    const std::vector<uint8_t> bytes = readBytes(al);
    rec::EncodedStream s;
    s.kind = "alaw";
    // The stream opens with its zero-terminated identifier at position 0; the audio packets follow
    // it.
    s.packets.push_back({{'a', 'l', 'a', 'w', 0}, 0});
    // A-law has one byte per sample, so 160 bytes are 20 ms. Each packet carries the position of
    // its end: 160, 320 and so on, with the last one cut to the bytes that remain.
    for (size_t at = 0; at < bytes.size(); at += 160) {
        const size_t end = std::min(bytes.size(), at + 160);
        s.packets.push_back({std::vector<uint8_t>(bytes.begin() + at, bytes.begin() + end), int64_t(end)});
    }
    rec::RecordingWriter writer;
    writer.add(s);
    const auto recording = decodeFile(writer.bytes());
    ASSERT_EQ(recording->legCount(), 1);
    // The .al file has no header, so sox must be told type, rate and channel count ahead of the
    // input name.
    EXPECT_EQ(samplesOf(recording->leg(0)), soxPcm(dir, al, 8000, {"-t", "al", "-r", "8000", "-c", "1"}));
}

// One stream of four channels must become two legs, in channel order, plus a single warning about
// the rest.
TEST(PeerCodecs, AFlacLegOfFourChannelsGivesItsFirstTwoAndSaysSo)
{
    if (const std::string why = missingPeers({"sox", "flac"}); !why.empty())
        GTEST_SKIP() << why;
    const QTemporaryDir dir;
    const QString wav = makeWav(dir, 16000, 4);
    const QString ogg = dir.filePath("in.oga");
    ASSERT_TRUE(runTool("flac", {"-s", "--ogg", "--channel-map=none", "-o", ogg, wav}));
    const auto recording = decodeFile(readBytes(ogg));
    ASSERT_EQ(recording->legCount(), 2);
    for (int ch = 0; ch < 2; ++ch) {
        // sox counts channels from 1, so leg 0 is compared with channel 1. The channels hold
        // different tones, so swapped or mixed legs would fall below the bound.
        const QString mono = dir.filePath(QString("ch%1.wav").arg(ch));
        ASSERT_TRUE(runTool("sox", {wav, mono, "remix", QString::number(ch + 1)}));
        EXPECT_GT(snrDb(soxPcm(dir, mono, 8000), samplesOf(recording->leg(ch))), 30.0) << ch;
    }
    EXPECT_EQ(recording->warnings(), QStringList {"call and call2: it has 4 channels; only the first two are played"})
        << recording->warnings().join("|").toStdString();
}

} // namespace
