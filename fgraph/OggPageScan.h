#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fg {

// One whole page found in a piece of an Ogg file.
struct OggPageInfo {
    int64_t offset = 0; // in the file
    int64_t size = 0;   // header and body
    uint32_t serial = 0;
    int64_t granule = -1; // -1: no packet ends on this page
    bool bos = false;
    bool eos = false;
    // A beginning-of-stream page's first packet (the stream's
    // identification); empty on other pages.
    std::vector<uint8_t> firstPacket;
};

// Every whole page in `data`, a piece of a file that starts at file offset
// `base`, in file order. The piece may start and end anywhere: bytes up to
// the first capture pattern and a page cut off at the end are skipped, and
// libogg's checksum keeps a capture pattern inside a packet from passing for
// a page. A pure function.
std::vector<OggPageInfo> scanOggPages(const uint8_t* data, size_t size, int64_t base);

} // namespace fg
