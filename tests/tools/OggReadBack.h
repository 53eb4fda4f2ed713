#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// What libogg makes of a recording, independently of the writer.
struct ReadPage {
    uint32_t serial = 0;
    long pageNo = 0;
    bool bos = false;
    bool eos = false;
    bool continued = false;    // starts with the rest of an earlier packet
    int64_t granule = 0;
    std::vector<size_t> completed; // indices (within the stream) of packets completed here
};

struct ReadStream {
    std::vector<std::vector<uint8_t>> packets;
    std::vector<size_t> pages;  // indices into ReadBack::pages, in order
    bool hole = false;          // libogg reported a gap in the page sequence
};

struct ReadBack {
    std::vector<ReadPage> pages;
    std::map<uint32_t, ReadStream> streams;
    std::vector<uint32_t> bosOrder;
    int syncSkips = 0;          // page-out results of -1: garbage or a bad CRC
    size_t pageBytes = 0;       // bytes covered by pages
};

ReadBack readBack(const std::vector<uint8_t>& file);

// The stream identifier a reader derives from a first packet: letters lower
// cased, '-' and '_' kept, a zero byte or space ends it, all else skipped.
std::string streamIdentifier(const std::vector<uint8_t>& firstPacket);

std::u16string utf16le(const std::vector<uint8_t>& bytes);
