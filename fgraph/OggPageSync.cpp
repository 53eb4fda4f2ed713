#include "OggPageSync.h"

#include <array>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define FG_OGG_CLMUL 1
#endif

namespace fg {

namespace {

constexpr uint32_t polynomial = 0x04C11DB7;

constexpr std::array<uint32_t, 256> makeTable()
{
    std::array<uint32_t, 256> t {};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i << 24;
        for (int b = 0; b < 8; ++b)
            c = (c & 0x80000000u) ? (c << 1) ^ polynomial : c << 1;
        t[i] = c;
    }
    return t;
}

constexpr std::array<uint32_t, 256> table = makeTable();

uint32_t byBytes(uint32_t crc, const uint8_t* p, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        crc = (crc << 8) ^ table[((crc >> 24) ^ p[i]) & 0xff];
    return crc;
}

#ifdef FG_OGG_CLMUL
// x^n modulo the polynomial.
constexpr uint64_t powerOfX(unsigned n)
{
    uint32_t r = 1;
    for (unsigned i = 0; i < n; ++i)
        r = (r & 0x80000000u) ? (r << 1) ^ polynomial : r << 1;
    return r;
}

// The message as a polynomial, 16 bytes at a time, the first byte the
// highest: an accumulator A of 128 bits followed by a block B is
// A * x^128 + B, which is A_hi * (x^192 mod P) + A_lo * (x^128 mod P) + B
// modulo P, again no wider than 128 bits. The checksum of the message is
// then that of the accumulator's 16 bytes, with the rest byte by byte.
__attribute__((target("pclmul,ssse3"))) uint32_t byFolding(const uint8_t* p, size_t n)
{
    const __m128i reverse = _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m128i k = _mm_set_epi64x(static_cast<long long>(powerOfX(192)), static_cast<long long>(powerOfX(128)));
    __m128i a = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), reverse);
    size_t at = 16;
    for (; at + 16 <= n; at += 16) {
        const __m128i b = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at)), reverse);
        a = _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(a, k, 0x11), _mm_clmulepi64_si128(a, k, 0x00)), b);
    }
    alignas(16) uint8_t folded[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(folded), _mm_shuffle_epi8(a, reverse));
    return byBytes(byBytes(0, folded, 16), p + at, n - at);
}

bool canFold()
{
    static const bool can = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("ssse3");
    return can;
}
#endif

// ogg_sync_pageseek(), with the checksum above.
long pageSeek(ogg_sync_state& oy, ogg_page& og)
{
    unsigned char* page = oy.data + oy.returned;
    long bytes = oy.fill - oy.returned;
    if (oy.headerbytes == 0) {
        if (bytes < 27)
            return 0;
        if (std::memcmp(page, "OggS", 4) != 0)
            goto syncFail;
        const int headerbytes = page[26] + 27;
        if (bytes < headerbytes)
            return 0;
        for (int i = 0; i < page[26]; ++i)
            oy.bodybytes += page[27 + i];
        oy.headerbytes = headerbytes;
    }
    if (oy.bodybytes + oy.headerbytes > bytes)
        return 0;
    {
        // Summed with its own checksum field as zeros.
        unsigned char stored[4];
        std::memcpy(stored, page + 22, 4);
        std::memset(page + 22, 0, 4);
        const uint32_t crc = oggChecksum(page, size_t(oy.headerbytes + oy.bodybytes));
        std::memcpy(page + 22, stored, 4);
        const uint32_t said = uint32_t(stored[0]) | uint32_t(stored[1]) << 8 | uint32_t(stored[2]) << 16
            | uint32_t(stored[3]) << 24;
        if (crc != said)
            goto syncFail;
    }
    og.header = page;
    og.header_len = oy.headerbytes;
    og.body = page + oy.headerbytes;
    og.body_len = oy.bodybytes;
    oy.unsynced = 0;
    oy.returned += (bytes = oy.headerbytes + oy.bodybytes);
    oy.headerbytes = 0;
    oy.bodybytes = 0;
    return bytes;

syncFail:
    oy.headerbytes = 0;
    oy.bodybytes = 0;
    // The next place a page could begin.
    unsigned char* next = static_cast<unsigned char*>(std::memchr(page + 1, 'O', size_t(bytes - 1)));
    if (!next)
        next = oy.data + oy.fill;
    oy.returned = int(next - oy.data);
    return -long(next - page);
}

} // namespace

uint32_t oggChecksum(const uint8_t* data, size_t size)
{
#ifdef FG_OGG_CLMUL
    if (size >= 32 && canFold())
        return byFolding(data, size);
#endif
    return byBytes(0, data, size);
}

int oggPageOut(ogg_sync_state& sync, ogg_page& page)
{
    if (sync.storage < 0)
        return 0;
    for (;;) {
        const long r = pageSeek(sync, page);
        if (r > 0)
            return 1;
        if (r == 0)
            return 0;
        if (!sync.unsynced) {
            sync.unsynced = 1;
            return -1;
        }
    }
}

} // namespace fg
