/*
 * Loads a WAV file into memory and splits its samples into one vector per channel. Reading from a
 * path only fetches the bytes; the parser does all format checks, so it works on memory alone too.
 * It walks the RIFF chunks in order, needs the fmt chunk before the data chunk and returns at the
 * first data chunk.
 */
#include "tools/WavReader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace rec {

namespace {

// The top byte is widened before the shift because p[3] << 24 could overflow a signed int.
uint32_t le32(const uint8_t* p)
{
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

uint16_t le16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

} // namespace

std::vector<std::vector<int16_t>> WavReader::read(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw std::runtime_error(path + ": cannot open: " + std::strerror(errno));
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (file.bad())
        throw std::runtime_error(path + ": read failed");
    return parse(bytes, path);
}

std::vector<std::vector<int16_t>> WavReader::parse(const std::vector<uint8_t>& bytes, const std::string& name)
{
    // Always throws, so the code after each call can rely on the condition it checked.
    auto fail = [&](const std::string& why) { throw std::runtime_error(name + ": " + why); };
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
        std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
        fail("not a RIFF/WAVE file");

    // Zero means no fmt chunk has been seen, since an accepted one sets 1 or 2.
    unsigned channels = 0;
    size_t at = 12;
    while (at + 8 <= bytes.size()) {
        const uint8_t* chunk = bytes.data() + at;
        const uint32_t size = le32(chunk + 4);
        const size_t body = at + 8;
        const size_t available = bytes.size() - body;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            // Both the claimed size and the bytes really present must cover the 16 bytes read
            // below.
            if (size < 16 || available < 16)
                fail("short fmt chunk");
            const uint8_t* f = bytes.data() + body;
            const unsigned format = le16(f);
            channels = le16(f + 2);
            const uint32_t rate = le32(f + 4);
            const unsigned bits = le16(f + 14);
            if (format != 1)
                fail("format " + std::to_string(format) + " is not plain PCM");
            if (bits != 16)
                fail(std::to_string(bits) + "-bit samples, need 16-bit");
            if (rate != 8000)
                fail("sample rate " + std::to_string(rate) + " Hz, need 8000 Hz");
            if (channels != 1 && channels != 2)
                fail(std::to_string(channels) + " channels, need 1 or 2");
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (channels == 0)
                fail("data chunk before the fmt chunk");
            const size_t frameBytes = 2 * channels;
            // Uses the smaller of claimed and present bytes and drops a partial frame: 10 bytes of
            // stereo give 2 frames of 4 bytes.
            const size_t frames = std::min<size_t>(size, available) / frameBytes;
            std::vector<std::vector<int16_t>> pcm(channels, std::vector<int16_t>(frames));
            const uint8_t* d = bytes.data() + body;
            for (size_t i = 0; i < frames; ++i)
                for (unsigned c = 0; c < channels; ++c)
                    pcm[c][i] = static_cast<int16_t>(le16(d + i * frameBytes + 2 * c));
            return pcm;
        }
        // Chunks are padded to an even size.
        at = body + size + (size & 1);
    }
    // Reached when no data chunk was found. The return below only satisfies the compiler.
    fail(channels == 0 ? "no fmt chunk" : "no data chunk");
    return {};
}

} // namespace rec
