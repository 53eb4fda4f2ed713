/*
 * Takes a finished Ogg file apart with libogg, so that tests can compare a recording with what was
 * meant to be written. Each page is recorded in file order and passed to the decoder state of its
 * serial number, and the packets that come out are stored per stream. Two small helpers interpret
 * packet bytes as a stream identifier and as UTF-16 text.
 */
#include "OggReadBack.h"

#include <ogg/ogg.h>

#include <cctype>
#include <cstring>
#include <memory>
#include <stdexcept>

ReadBack readBack(const std::vector<uint8_t>& file)
{
    ReadBack rb;
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    // The whole file goes in at once, so a later page-out result of 0 means the data is used up,
    // not that more should be supplied.
    char* buffer = ogg_sync_buffer(&sync, static_cast<long>(file.size()));
    std::memcpy(buffer, file.data(), file.size());
    ogg_sync_wrote(&sync, static_cast<long>(file.size()));

    // Ties libogg's cleanup to the object's lifetime, so the stream states are cleared on a thrown
    // error too.
    struct State {
        ogg_stream_state s;
        explicit State(int serial) { ogg_stream_init(&s, serial); }
        ~State() { ogg_stream_clear(&s); }
    };
    std::map<uint32_t, std::unique_ptr<State>> states;

    ogg_page page;
    for (int r; (r = ogg_sync_pageout(&sync, &page)) != 0;) {
        if (r < 0) {
            ++rb.syncSkips;
            continue;
        }
        rb.pageBytes += static_cast<size_t>(page.header_len + page.body_len);
        ReadPage p;
        p.serial = static_cast<uint32_t>(ogg_page_serialno(&page));
        p.pageNo = ogg_page_pageno(&page);
        p.bos = ogg_page_bos(&page);
        p.eos = ogg_page_eos(&page);
        p.continued = ogg_page_continued(&page);
        p.granule = ogg_page_granulepos(&page);
        if (p.bos)
            rb.bosOrder.push_back(p.serial);
        // The lookup creates an empty pointer for an unknown serial, and the state is built when
        // that stream's first page arrives.
        auto& state = states[p.serial];
        if (!state)
            state = std::make_unique<State>(static_cast<int>(p.serial));
        ReadStream& stream = rb.streams[p.serial];
        if (ogg_stream_pagein(&state->s, &page) != 0)
            throw std::runtime_error("page refused by libogg");
        ogg_packet op;
        for (int q; (q = ogg_stream_packetout(&state->s, &op)) != 0;) {
            if (q < 0) {
                stream.hole = true;
                continue;
            }
            // Taken before the packet is appended, so the size is the index the packet is about to
            // get. The page index below works the same way.
            p.completed.push_back(stream.packets.size());
            stream.packets.emplace_back(op.packet, op.packet + op.bytes);
        }
        stream.pages.push_back(rb.pages.size());
        rb.pages.push_back(std::move(p));
    }
    ogg_sync_clear(&sync);
    return rb;
}

// An Ogg FLAC packet starts with 7F, "FLAC", 1, 0: the 7F and the 1 are skipped and the zero ends
// it, giving "flac". The padding spaces after "Speex" end that name likewise.
std::string streamIdentifier(const std::vector<uint8_t>& firstPacket)
{
    std::string id;
    for (uint8_t b : firstPacket) {
        if (b == 0 || b == ' ')
            break;
        if (std::isalpha(b))
            id += static_cast<char>(std::tolower(b));
        else if (b == '-' || b == '_')
            id += static_cast<char>(b);
    }
    return id;
}

// Joins byte pairs, low byte first: E9 00 becomes U+00E9. Surrogates stay two units, and an odd
// last byte is ignored.
std::u16string utf16le(const std::vector<uint8_t>& bytes)
{
    std::u16string text;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        text.push_back(static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8)));
    return text;
}
