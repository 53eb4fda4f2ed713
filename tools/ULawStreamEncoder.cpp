#include "tools/ULawStreamEncoder.h"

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
    magnitude = std::min(magnitude, clip) + bias;
    // The segment is the position of the highest set bit above bit 7.
    int segment = 0;
    for (int v = magnitude >> 8; v != 0; v >>= 1)
        ++segment;
    const int mantissa = (magnitude >> (segment + 3)) & 0x0F;
    return static_cast<uint8_t>(~(sign | (segment << 4) | mantissa));
}

int16_t ULawStreamEncoder::decodeSample(uint8_t byte)
{
    const int u = static_cast<uint8_t>(~byte);
    const int segment = (u >> 4) & 0x07;
    const int magnitude = ((((u & 0x0F) << 3) + 132) << segment) - 132;
    return static_cast<int16_t>((u & 0x80) ? -magnitude : magnitude);
}

EncodedStream ULawStreamEncoder::encode(std::vector<int16_t> pcm) const
{
    EncodedStream s;
    s.kind = "ulaw";
    s.headerPackets = 1;
    s.packets.reserve(pcm.size() / options_.packetSamples + 2);
    s.packets.push_back({{'u', 'l', 'a', 'w', 0}, 0});
    for (size_t at = 0; at < pcm.size(); at += options_.packetSamples) {
        const size_t end = std::min(pcm.size(), at + options_.packetSamples);
        Packet p;
        p.data.resize(end - at);
        for (size_t i = at; i < end; ++i)
            p.data[i - at] = encodeSample(pcm[i]);
        p.granule = static_cast<int64_t>(end);
        s.packets.push_back(std::move(p));
    }
    s.pcm.push_back(std::move(pcm));
    return s;
}

} // namespace rec
