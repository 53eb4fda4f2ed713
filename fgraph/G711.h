#pragma once

// ITU-T G.711 expansion of mu-law and A-law bytes to 16-bit linear PCM, by
// 256-entry tables computed at compile time from the standard's segment
// arithmetic.

#include <array>
#include <cstddef>
#include <cstdint>

namespace fg {

namespace g711 {

// Mu-law: complement, segment and mantissa, bias 132 per segment step.
constexpr int16_t ulawValue(uint8_t b)
{
    constexpr int16_t bias[8] = {0, 132, 396, 924, 1980, 4092, 8316, 16764};
    const uint8_t u = static_cast<uint8_t>(~b);
    const int segment = (u >> 4) & 0x7;
    const int magnitude = ((u & 0x0F) << (segment + 3)) + bias[segment];
    return static_cast<int16_t>((u & 0x80) ? -magnitude : magnitude);
}

// A-law: even bits inverted, segment and mantissa, half a step added.
constexpr int16_t alawValue(uint8_t b)
{
    const uint8_t a = static_cast<uint8_t>(b ^ 0x55);
    int magnitude = (a & 0x0F) << 4;
    const int segment = (a >> 4) & 0x7;
    if (segment == 0) {
        magnitude += 8;
    } else {
        magnitude += 0x108;
        if (segment > 1)
            magnitude <<= segment - 1;
    }
    return static_cast<int16_t>((a & 0x80) ? magnitude : -magnitude);
}

template <int16_t (*value)(uint8_t)>
constexpr std::array<int16_t, 256> table()
{
    std::array<int16_t, 256> t {};
    for (int i = 0; i < 256; ++i)
        t[static_cast<std::size_t>(i)] = value(static_cast<uint8_t>(i));
    return t;
}

inline constexpr std::array<int16_t, 256> ulawTable = table<ulawValue>();
inline constexpr std::array<int16_t, 256> alawTable = table<alawValue>();

} // namespace g711

// 0x00 gives -32124, 0x80 32124, 0x7F and 0xFF 0.
inline int16_t decodeULaw(uint8_t b)
{
    return g711::ulawTable[b];
}

// 0x55 gives -8, 0xD5 8, 0x2A -32256, 0xAA 32256.
inline int16_t decodeALaw(uint8_t b)
{
    return g711::alawTable[b];
}

} // namespace fg
