// The splitter's own page sync against libogg's, byte for byte.

#include "CodecFixtures.h"

#include "fgraph/OggPageSync.h"

#include <gtest/gtest.h>

#include <random>

using namespace fgtest;

namespace {

// Lengths sit on and next to multiples of 16, where block-wise summing would go wrong. They run
// from a bare 27-byte header up to 65307, the largest page Ogg allows: 27 + 255 + 255 * 255.
TEST(OggPageSync, ChecksumIsLiboggsForEveryLength)
{
    std::mt19937 rng(7);
    for (size_t n : {27u, 31u, 32u, 33u, 47u, 48u, 49u, 100u, 4096u, 65307u}) {
        SCOPED_TRACE(n);
        Bytes page(n);
        for (auto& b : page)
            b = uint8_t(rng());
        std::memcpy(page.data(), "OggS", 4);
        page[26] = 0;
        std::memset(page.data() + 22, 0, 4);
        ogg_page og {page.data(), 27, page.data() + 27, long(n - 27)};
        ogg_page_checksum_set(&og);
        const uint32_t theirs = uint32_t(page[22]) | uint32_t(page[23]) << 8 | uint32_t(page[24]) << 16
            | uint32_t(page[25]) << 24;
        // libogg sums the page with this field zero and then stores its result there, so it must
        // be cleared again before the same bytes are summed a second time.
        std::memset(page.data() + 22, 0, 4);
        EXPECT_EQ(fg::oggChecksum(page.data(), n), theirs);
    }
}

// Every result of the two, page by page, for a stream with garbage between
// pages, a page with a bad checksum and a page cut short, fed in pieces of
// every size.
TEST(OggPageSync, PagesOutAsLiboggDoesThroughDamage)
{
    OggWriter w;
    std::mt19937 rng(3);
    for (int i = 0; i < 40; ++i) {
        Bytes packet(size_t(50 + rng() % 3000));
        for (auto& b : packet)
            b = uint8_t(rng());
        w.packet(1 + i % 2, packet, i, false, true);
    }
    Bytes stream;
    for (size_t i = 0; i < w.pages.size(); ++i) {
        Bytes page = w.pages[i];
        if (i == 5)
            page[page.size() / 2] ^= 0x40; // bad checksum
        // The header still promises the full length, so the following page's bytes get counted
        // into this one until the checksum fails and the search starts over.
        if (i == 9)
            page.resize(page.size() / 3); // cut short
        // Holds a start that breaks off after "Og" and then a complete "OggS" that begins no page.
        if (i == 13)
            stream.insert(stream.end(), {'x', 'O', 'g', 'O', 'O', 'g', 'g', 'S', 'z'});
        stream.insert(stream.end(), page.begin(), page.end());
    }
    for (size_t piece : {size_t(1), size_t(7), size_t(4096), stream.size()}) {
        SCOPED_TRACE(piece);
        ogg_sync_state ours, theirs;
        ogg_sync_init(&ours);
        ogg_sync_init(&theirs);
        std::vector<std::pair<int, Bytes>> got, want;
        for (size_t at = 0; at < stream.size(); at += piece) {
            const size_t n = std::min(piece, stream.size() - at);
            std::memcpy(ogg_sync_buffer(&ours, long(n)), stream.data() + at, n);
            ogg_sync_wrote(&ours, long(n));
            std::memcpy(ogg_sync_buffer(&theirs, long(n)), stream.data() + at, n);
            ogg_sync_wrote(&theirs, long(n));
            ogg_page page;
            // Zero means more input is needed and a negative result means bytes were skipped.
            // Skips are recorded too, with no bytes, so their number and place must also agree.
            for (int r; (r = fg::oggPageOut(ours, page)) != 0;)
                got.emplace_back(r, r > 0 ? Bytes(page.header, page.body + page.body_len) : Bytes());
            for (int r; (r = ogg_sync_pageout(&theirs, &page)) != 0;)
                want.emplace_back(r, r > 0 ? Bytes(page.header, page.body + page.body_len) : Bytes());
        }
        EXPECT_EQ(got.size(), want.size());
        EXPECT_TRUE(got == want);
        // Equality alone would also hold if both sides had found nothing.
        EXPECT_GT(got.size(), 30u);
        ogg_sync_clear(&ours);
        ogg_sync_clear(&theirs);
    }
}

} // namespace
