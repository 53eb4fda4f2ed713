/*
 * Feeds the piece to a local libogg sync state in one go, then walks it page by page, keeping a
 * file offset of its own alongside.
 */
#include "OggPageScan.h"

#include <ogg/ogg.h>

#include <cstring>

namespace fg {

std::vector<OggPageInfo> scanOggPages(const uint8_t* data, size_t size, int64_t base)
{
    std::vector<OggPageInfo> pages;
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    if (size > 0) {
        char* buffer = ogg_sync_buffer(&sync, static_cast<long>(size));
        std::memcpy(buffer, data, size);
        ogg_sync_wrote(&sync, static_cast<long>(size));
    }
    // Advances over skipped bytes and pages alike: with base 1000, 40 stray bytes and a 200-byte
    // page, the page gets offset 1040 and the search goes on at 1240.
    int64_t at = base;
    for (;;) {
        ogg_page page;
        const long n = ogg_sync_pageseek(&sync, &page);
        if (n == 0)
            break; // the rest is a partial page
        if (n < 0) {
            at += -n; // skipped: not the start of a valid page
            continue;
        }
        OggPageInfo info;
        info.offset = at;
        info.size = n;
        info.serial = static_cast<uint32_t>(ogg_page_serialno(&page));
        info.granule = ogg_page_granulepos(&page);
        info.bos = ogg_page_bos(&page) != 0;
        info.eos = ogg_page_eos(&page) != 0;
        if (info.bos) {
            ogg_stream_state stream;
            ogg_stream_init(&stream, ogg_page_serialno(&page));
            ogg_packet packet;
            // The packet's bytes belong to the stream state, so they are copied before it is
            // cleared. A packet that continues past this page leaves firstPacket empty.
            if (ogg_stream_pagein(&stream, &page) == 0 && ogg_stream_packetout(&stream, &packet) == 1)
                info.firstPacket.assign(packet.packet, packet.packet + packet.bytes);
            ogg_stream_clear(&stream);
        }
        pages.push_back(std::move(info));
        at += n;
    }
    ogg_sync_clear(&sync);
    return pages;
}

} // namespace fg
