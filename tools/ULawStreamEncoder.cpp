/*
 * Converts between 16-bit samples and mu-law bytes, and passes the sample encoder to g711Packets,
 * which builds the stream.
 */
#include "tools/ULawStreamEncoder.h"

#include "tools/G711Packets.h"

#include <algorithm>
#include <stdexcept>

namespace rec {

ULawStreamEncoder::ULawStreamEncoder() : ULawStreamEncoder(Options{}) {}

ULawStreamEncoder::ULawStreamEncoder(Options options) : options_(options)
{
    if (options_.packetSamples == 0)
        throw std::invalid_argument("mu-law packets need at least one sample");
}

uint8_t ULawStreamEncoder::encodeSample(int16_t sample)
{
    constexpr int bias = 132;
    constexpr int clip = 32635;
    int magnitude = sample;
    uint8_t sign = 0;
    if (magnitude < 0) {
        magnitude = -magnitude;
        sign = 0x80;
    }
    // Clipping first caps the sum at 32767, so the segment never exceeds 7.
    magnitude = std::min(magnitude, clip) + bias;
    // The segment is the position of the highest set bit above bit 7.
    int segment = 0;
    for (int v = magnitude >> 8; v != 0; v >>= 1)
        ++segment;
    // Sample 1000 gives magnitude 1132, segment 3 and mantissa 1. That is 0x31, stored inverted as
    // 0xCE.
    const int mantissa = (magnitude >> (segment + 3)) & 0x0F;
    return static_cast<uint8_t>(~(sign | (segment << 4) | mantissa));
}

int16_t ULawStreamEncoder::decodeSample(uint8_t byte)
{
    const int u = static_cast<uint8_t>(~byte);
    const int segment = (u >> 4) & 0x07;
    // Reverses the steps above: 0xCE gives (8 + 132) << 3 = 1120, less 132 is 988, close to the
    // original 1000.
    const int magnitude = ((((u & 0x0F) << 3) + 132) << segment) - 132;
    return static_cast<int16_t>((u & 0x80) ? -magnitude : magnitude);
}

EncodedStream ULawStreamEncoder::encode(std::vector<int16_t> pcm) const
{
    return g711Packets("ulaw", std::move(pcm), options_.packetSamples, &encodeSample);
}

} // namespace rec
