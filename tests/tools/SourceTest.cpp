/*
 * Checks the two sources of PCM for voice legs: generated signals and WAV files. The generator
 * tests measure length, peaks, frequency and repeatability of the samples. The reader tests build
 * small WAV images in memory with a helper that can vary the format fields, insert an extra chunk
 * or overstate the data size, and compare the parsed channels or the error text.
 */
#include "tools/SignalGenerator.h"
#include "tools/WavReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

using namespace rec;

namespace {

TEST(SignalGenerator, SignalsHaveTheirDurationAmplitudeAndFrequency)
{
    // At 8000 samples per second a 400 Hz cycle takes exactly 20 samples, so the same points recur
    // in each cycle and the peaks can be compared exactly.
    const std::vector<int16_t> sine = SignalGenerator::sine(400, 1.0, 10000);
    ASSERT_EQ(sine.size(), 8000u);
    EXPECT_EQ(*std::max_element(sine.begin(), sine.end()), 10000);
    EXPECT_EQ(*std::min_element(sine.begin(), sine.end()), -10000);
    int rising = 0;
    // Counts the steps from negative to non-negative, one per cycle. The tolerance of 1 allows for
    // the start, where the first sample has no predecessor.
    for (size_t i = 1; i < sine.size(); ++i)
        rising += sine[i - 1] < 0 && sine[i] >= 0;
    EXPECT_NEAR(rising, 400, 1);

    EXPECT_EQ(SignalGenerator::silence(0.02), std::vector<int16_t>(160, 0));
    EXPECT_EQ(SignalGenerator::sweep(100, 3000, 0.5).size(), 4000u);
    // 0.00006 s is 0.48 of a sample and rounds down to none.
    EXPECT_EQ(SignalGenerator::samplesFor(0.00006), 0u);
    EXPECT_THROW(SignalGenerator::silence(-1), std::invalid_argument);
    EXPECT_THROW(SignalGenerator::sine(440, 1, -5), std::invalid_argument);
}

TEST(SignalGenerator, NoiseIsDeterministicPerSeedAndBounded)
{
    const std::vector<int16_t> a = SignalGenerator::noise(1, 32767, 7);
    EXPECT_EQ(a, SignalGenerator::noise(1, 32767, 7));
    EXPECT_NE(a, SignalGenerator::noise(1, 32767, 8));
    // Among 8000 samples some should come close to both limits, which shows that the noise uses
    // its full range.
    EXPECT_GT(*std::max_element(a.begin(), a.end()), 32000);
    EXPECT_LT(*std::min_element(a.begin(), a.end()), -32000);
    const std::vector<int16_t> quiet = SignalGenerator::noise(1, 100, 7);
    EXPECT_TRUE(std::all_of(quiet.begin(), quiet.end(), [](int16_t s) { return s >= -100 && s <= 100; }));
}

// A WAV file in memory: fmt fields, an optional odd-sized chunk before the
// data, and a data chunk whose stated size may differ from what follows.
std::vector<uint8_t> wav(uint16_t format, uint16_t channels, uint32_t rate, uint16_t bits,
                         const std::vector<int16_t>& samples, bool junk = false, uint32_t claimed = 0)
{
    std::vector<uint8_t> out;
    auto put = [&](uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    // Byte by byte: inserting the range sets off a false overflow warning
    // in GCC 12.
    auto tag = [&](const char* t) {
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<uint8_t>(t[i]));
    };
    tag("RIFF");
    // The RIFF size is left at zero, and the images are still expected to parse, so the reader
    // must not depend on this field.
    put(0, 4);
    tag("WAVE");
    tag("fmt ");
    put(16, 4);
    put(format, 2);
    put(channels, 2);
    put(rate, 4);
    // Bytes per second, then bytes per frame: 16-bit stereo at 8000 Hz gives 32000 and 4.
    put(rate * channels * bits / 8, 4);
    put(channels * bits / 8, 2);
    put(bits, 2);
    if (junk) {
        tag("LIST");
        // The stated size leaves out the pad byte. A reader that skips only 3 bytes would look for
        // the next chunk one byte too early.
        put(3, 4);
        put(0x616263, 3);
        out.push_back(0); // pad byte of the odd-sized chunk
    }
    tag("data");
    // Zero stands for the true size, so the helper cannot be used to claim an empty data chunk.
    put(claimed ? claimed : static_cast<uint32_t>(samples.size() * 2), 4);
    for (int16_t s : samples)
        put(static_cast<uint16_t>(s), 2);
    return out;
}

// The stereo case holds five samples, which make two whole frames; the fifth has no partner and is
// dropped.
TEST(WavReader, ReadsMonoAndStereoPcm)
{
    EXPECT_EQ(WavReader::parse(wav(1, 1, 8000, 16, {1, -2, 32767, -32768})),
              (std::vector<std::vector<int16_t>>{{1, -2, 32767, -32768}}));
    // Interleaved stereo after a chunk of odd size; a data size claiming more
    // than the file holds is read in whole frames.
    EXPECT_EQ(WavReader::parse(wav(1, 2, 8000, 16, {1, 2, 3, 4, 5}, true, 1000)),
              (std::vector<std::vector<int16_t>>{{1, 3}, {2, 4}}));
}

TEST(WavReader, RejectsWhatItCannotPlayAsIs)
{
    const std::pair<std::vector<uint8_t>, const char*> cases[] = {
        {wav(1, 1, 44100, 16, {1}), "44100 Hz"},
        {wav(1, 1, 8000, 8, {1}), "8-bit"},
        {wav(3, 1, 8000, 16, {1}), "not plain PCM"},
        {wav(1, 3, 8000, 16, {1}), "3 channels"},
        {std::vector<uint8_t>(40, 'x'), "not a RIFF/WAVE"},
    };
    for (const auto& [bytes, why] : cases) {
        try {
            WavReader::parse(bytes, "in.wav");
            // Records the failure without leaving the test, so the remaining cases still run.
            ADD_FAILURE() << "accepted: " << why;
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(why), std::string::npos) << e.what();
            // The name passed to parse has to open the message, so that a user can tell which file
            // was refused.
            EXPECT_EQ(std::string(e.what()).rfind("in.wav: ", 0), 0u) << e.what();
        }
    }
    std::vector<uint8_t> noData = wav(1, 1, 8000, 16, {});
    // With no samples, the last 8 bytes are the data chunk's tag and size. Cutting them leaves a
    // file that ends after its format chunk.
    noData.resize(noData.size() - 8);
    EXPECT_THROW(WavReader::parse(noData), std::runtime_error);
    EXPECT_THROW(WavReader::read("/nonexistent/in.wav"), std::runtime_error);
}

} // namespace
