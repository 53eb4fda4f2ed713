/*
 * Compresses 16-bit samples to A-law bytes, one per sample, and leaves the packet layout to the
 * shared G.711 helper, which receives encodeSample as a function.
 */
#include "tools/ALawStreamEncoder.h"

#include "tools/G711Packets.h"

#include <stdexcept>

namespace rec {

ALawStreamEncoder::ALawStreamEncoder() : ALawStreamEncoder(Options{}) {}

ALawStreamEncoder::ALawStreamEncoder(Options options) : options_(options)
{
    if (options_.packetSamples == 0)
        throw std::invalid_argument("A-law packets need at least one sample");
}

uint8_t ALawStreamEncoder::encodeSample(int16_t sample)
{
    // Positive values carry the sign bit; the even bits are inverted.
    const uint8_t mask = sample >= 0 ? 0xD5 : 0x55;
    // Adding 1 before negating maps -1 to 0 and -32768 to 32767, so both signs stay within 0 to
    // 4095.
    const int magnitude = (sample >= 0 ? sample : -(sample + 1)) >> 3; // 12 bits
    // Segment s covers magnitudes below 32 << s.
    int segment = 0;
    while (segment < 8 && magnitude >= (32 << segment))
        ++segment;
    if (segment == 8)
        return static_cast<uint8_t>(0x7F ^ mask);
    // Segments 0 and 1 share one step size. Sample 1000 has magnitude 125, segment 2 and mantissa
    // 15, so 0x2F becomes 0xFA.
    const int mantissa = (segment < 2 ? magnitude >> 1 : magnitude >> segment) & 0x0F;
    return static_cast<uint8_t>(((segment << 4) | mantissa) ^ mask);
}

EncodedStream ALawStreamEncoder::encode(std::vector<int16_t> pcm) const
{
    return g711Packets("alaw", std::move(pcm), options_.packetSamples, &encodeSample);
}

} // namespace rec
