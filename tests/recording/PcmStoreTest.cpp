#include "recording/PcmStore.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <fstream>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace {

// 0, -1, 2, -3, 4, -5, 6, -7 over and over.
std::vector<short> zigzag(unsigned n)
{
    std::vector<short> s(n);
    for (unsigned i = 0; i < n; ++i)
        s[i] = short(i % 2 ? -int(i % 8) : int(i % 8));
    return s;
}

} // namespace

TEST(PcmStore, AppendFillsTheLastChunkBeforeStartingANewOne)
{
    PcmStore leg;
    const std::vector<short> s = zigzag(8001);
    leg.append(s.data(), 3000);
    leg.append(s.data() + 3000, 5001);

    ASSERT_EQ(leg.chunkCount(), 2u);
    EXPECT_EQ(leg.chunkSamples(0), 8000u);
    EXPECT_EQ(leg.chunkSamples(1), 1u);
    EXPECT_TRUE(std::equal(s.begin(), s.begin() + 8000, leg.chunkData(0)));
    EXPECT_EQ(leg.chunkData(1)[0], s[8000]);
    EXPECT_EQ(leg.sampleCount(), 8001u);
    EXPECT_NEAR(leg.duration(), 1.000125, 1e-12);
}

TEST(PcmStore, DurationOfManySmallAppendsIsExact)
{
    // 20 ms packets, as a mu-law leg delivers them: six seconds must read as
    // six seconds, not a hair below (a play time of 0:00:05.999).
    PcmStore leg;
    const std::vector<short> packet(160, 0);
    for (int i = 0; i < 300; ++i)
        leg.append(packet.data(), 160);
    EXPECT_EQ(leg.duration(), 6.0);
}

TEST(PcmStore, AppendingNothingLeavesOneEmptyChunk)
{
    PcmStore leg;
    leg.append(nullptr, 0);
    ASSERT_EQ(leg.chunkCount(), 1u);
    EXPECT_EQ(leg.chunkSamples(0), 0u);
    EXPECT_EQ(leg.duration(), 0.0);
    EXPECT_EQ(leg.sampleCount(), 0u);
}

// The audio thread walks the chunks while the download appends; it must
// never see a chunk before it is linked or a filled count ahead of the
// copied samples (chunks start zero-filled, the samples here never are 0).
TEST(PcmStore, ConcurrentReaderSeesOnlyCopiedSamples)
{
    constexpr unsigned Total = 30 * PcmStore::ChunkSamples + 123;
    const auto pattern = [](unsigned i) { return short(i % 30000 + 1); };
    PcmStore leg;
    long faults = 0;
    std::thread reader([&] {
        size_t chunk = 0;
        unsigned read = 0;
        unsigned seen = 0;
        while (seen < Total) {
            if (chunk >= leg.chunkCount())
                continue;
            const unsigned filled = leg.chunkSamples(chunk);
            const short* data = leg.chunkData(chunk);
            for (; read < filled; ++read, ++seen)
                faults += data[read] != pattern(seen);
            if (read == PcmStore::ChunkSamples) {
                ++chunk;
                read = 0;
            } else if (chunk + 1 < leg.chunkCount() && leg.chunkSamples(chunk) != PcmStore::ChunkSamples) {
                ++faults; // a chunk was linked behind one that is not full
            }
        }
    });
    std::vector<short> piece;
    for (unsigned i = 0; i < Total;) {
        const unsigned n = std::min(997u, Total - i);
        piece.resize(n);
        for (unsigned k = 0; k < n; ++k)
            piece[k] = pattern(i + k);
        leg.append(piece.data(), n);
        i += n;
        std::this_thread::yield();
    }
    reader.join();
    EXPECT_EQ(faults, 0);
}

TEST(PcmStore, RangeCombinesLooseSamplesBlocksAndChunks)
{
    std::vector<short> s(3 * PcmStore::ChunkSamples + 77);
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = short((i * 7919) % 65536 - 32768);
    // All at once, and in pieces that end anywhere within a block.
    for (const unsigned piece : {unsigned(s.size()), 1u, 7u, 9u, 130u}) {
        SCOPED_TRACE(piece);
        PcmStore leg;
        for (size_t at = 0; at < s.size(); at += piece)
            leg.append(s.data() + at, unsigned(std::min<size_t>(piece, s.size() - at)));
        const std::pair<uint64_t, uint64_t> ranges[] = {
            {0, 1}, {3, 124}, {124, 126}, {0, 8000}, {10, 16010}, {7999, 24001}, {0, s.size()}, {24000, s.size()},
        };
        for (const auto& [from, to] : ranges) {
            const auto [lo, hi] = std::minmax_element(s.begin() + long(from), s.begin() + long(to));
            const PcmStore::MinMax r = leg.range(from, to);
            EXPECT_EQ(r.lo, *lo) << from << ".." << to;
            EXPECT_EQ(r.hi, *hi) << from << ".." << to;
        }
    }
}

namespace {

// Resident bytes of this process that are backed by files (the stores'
// spill pages), from the kernel's own count.
long residentFileKiB()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    long value = 0;
    while (status >> key) {
        if (key == "RssFile:") {
            status >> value;
            return value;
        }
        status.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    }
    return -1;
}

} // namespace

// Past the part kept in memory, samples go to files and leave memory once
// written and once read, and every one of them reads back unchanged.
TEST(PcmStore, SpilledChunksLeaveMemoryAndReadBackWhole)
{
    QTemporaryDir dir;
    const long before = residentFileKiB();
    ASSERT_GE(before, 0);
    PcmStore store(0, dir.path().toStdString());
    const unsigned seconds = 3000; // three segments, 48 MB
    std::vector<short> second(PcmStore::ChunkSamples);
    for (unsigned s = 0; s < seconds; ++s) {
        for (unsigned k = 0; k < second.size(); ++k)
            second[k] = short((s * 7 + k) & 0x7fff);
        store.append(second.data(), unsigned(second.size()));
    }
    EXPECT_EQ(store.fileBackedChunks(), seconds);
    EXPECT_LT(residentFileKiB() - before, 4 * 1024);

    bool same = true;
    for (unsigned s = 0; s < seconds && same; ++s) {
        const short* p = store.chunkData(s);
        for (unsigned k = 0; k < PcmStore::ChunkSamples; ++k)
            same = same && p[k] == short((s * 7 + k) & 0x7fff);
        store.release(s);
    }
    EXPECT_TRUE(same);
    EXPECT_LT(residentFileKiB() - before, 4 * 1024);
    EXPECT_EQ(store.range(0, store.sampleCount()).hi, short(((seconds - 1) * 7 + PcmStore::ChunkSamples - 1) & 0x7fff));
}

// A long leg has its memory faulted in ahead of the writer, up to where the
// files begin: nothing it stores is disturbed on either side.
TEST(PcmStore, MemoryFaultedInAheadOfTheWriterKeepsEverySample)
{
    QTemporaryDir dir;
    // One segment (1024 s) in memory, then a file.
    PcmStore store(1024, dir.path().toStdString());
    const unsigned seconds = 1100;
    const auto value = [](unsigned s, unsigned k) { return short((s * 13 + k * 3) & 0x7fff); };
    std::vector<short> second(PcmStore::ChunkSamples);
    for (unsigned s = 0; s < seconds; ++s) {
        for (unsigned k = 0; k < second.size(); ++k)
            second[k] = value(s, k);
        // Uneven pieces, so that the writer crosses steps mid-append.
        store.append(second.data(), 4321);
        store.append(second.data() + 4321, unsigned(second.size()) - 4321);
    }
    EXPECT_EQ(store.fileBackedChunks(), seconds - 1024);
    bool same = true;
    for (unsigned s = 0; s < seconds && same; ++s)
        for (unsigned k = 0; k < PcmStore::ChunkSamples; ++k)
            same = same && store.chunkData(s)[k] == value(s, k);
    EXPECT_TRUE(same);
}

// The part in memory stays in memory: releasing it must not drop samples.
TEST(PcmStore, ReleasingAChunkInMemoryKeepsItsSamples)
{
    PcmStore store;
    std::vector<short> second(PcmStore::ChunkSamples, 1234);
    store.append(second.data(), unsigned(second.size()));
    store.release(0);
    EXPECT_EQ(store.fileBackedChunks(), 0u);
    EXPECT_EQ(store.chunkData(0)[PcmStore::ChunkSamples - 1], 1234);
}

// The outline is the range widened to whole blocks, never narrower, and
// exact where the span already falls on block edges.
TEST(PcmStore, OutlineIsTheRangeOfTheBlocksItTouches)
{
    std::vector<short> s(3 * PcmStore::ChunkSamples + 77);
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = short((i * 7919) % 65536 - 32768);
    PcmStore leg;
    leg.append(s.data(), unsigned(s.size()));
    const uint64_t block = PcmStore::BlockSamples;
    const std::pair<uint64_t, uint64_t> ranges[] = {
        {0, 1}, {3, 1000}, {0, 8000}, {10, 16010}, {7999, 24001}, {0, s.size()}, {24000, s.size()},
    };
    for (const auto& [from, to] : ranges) {
        const uint64_t a = from / block * block, b = std::min<uint64_t>(s.size(), (to + block - 1) / block * block);
        const auto [lo, hi] = std::minmax_element(s.begin() + long(a), s.begin() + long(b));
        const PcmStore::MinMax r = leg.outline(from, to);
        EXPECT_EQ(r.lo, *lo) << from << ".." << to;
        EXPECT_EQ(r.hi, *hi) << from << ".." << to;
    }
}

TEST(PcmStore, AppendStopsAtTheSampleLimit)
{
    PcmStore store;
    store.setSampleLimit(10000);
    std::vector<short> second(PcmStore::ChunkSamples, 7);
    store.append(second.data(), unsigned(second.size()));
    EXPECT_FALSE(store.truncated());
    store.append(second.data(), unsigned(second.size()));
    EXPECT_TRUE(store.truncated());
    EXPECT_EQ(store.sampleCount(), 10000u);
    EXPECT_EQ(store.chunkSamples(1), 2000u);
    store.append(second.data(), 1);
    EXPECT_EQ(store.sampleCount(), 10000u);
}

// A streaming-only leg (export): nothing goes to files however long it is,
// chunks the reader has released are gone from memory while the rest read
// whole, and the summaries still cover every sample.
TEST(PcmStore, StreamingOnlyDiscardsWhatTheReaderReleasedAndKeepsTheSummaries)
{
    QTemporaryDir dir;
    PcmStore store(0, dir.path().toStdString());
    store.setStreamingOnly(true);
    const unsigned seconds = 1100; // past a segment
    const auto value = [](unsigned s, unsigned k) { return short((s * 13 + k * 3) & 0x3fff); };
    std::vector<short> second(PcmStore::ChunkSamples);
    for (unsigned s = 0; s < seconds; ++s) {
        for (unsigned k = 0; k < second.size(); ++k)
            second[k] = value(s, k);
        store.append(second.data(), 4321);
        store.append(second.data() + 4321, unsigned(second.size()) - 4321);
    }
    EXPECT_EQ(store.fileBackedChunks(), 0u);
    // The reader takes all but the last 12 chunks, in order.
    for (unsigned s = 0; s + 12 < seconds; ++s)
        store.release(s);
    EXPECT_EQ(store.discardedChunks(), 1088u); // whole batches of 16
    bool same = true;
    for (unsigned s = 1088; s < seconds && same; ++s)
        for (unsigned k = 0; k < PcmStore::ChunkSamples; ++k)
            same = same && store.chunkData(s)[k] == value(s, k);
    EXPECT_TRUE(same);
    // The first chunk's page is zero now, yet its summary stands.
    EXPECT_EQ(store.chunkData(0)[1], 0);
    short hi = 0;
    for (unsigned k = 0; k < PcmStore::ChunkSamples; ++k)
        hi = std::max(hi, value(0, k));
    EXPECT_EQ(store.range(0, PcmStore::ChunkSamples).hi, hi);

    PcmStore bare;
    bare.setStreamingOnly(false);
    bare.append(second.data(), unsigned(second.size()));
    EXPECT_GT(bare.outline(0, PcmStore::ChunkSamples).lo, bare.outline(0, PcmStore::ChunkSamples).hi);
}

// A leg held in spans: a write past the end leaves a hole that reads as
// silence and stops the held run; filling it from the first span's end
// joins the spans; samples given for held positions are dropped, never
// written over; the summaries of a filled hole are those of its samples.
TEST(PcmStore, SpansWithAHoleJoinWhenTheHoleIsFilled)
{
    constexpr uint64_t chunk = PcmStore::ChunkSamples;
    PcmStore store;
    const std::vector<short> first(chunk + 500, 100);
    store.append(first.data(), unsigned(first.size()));
    const std::vector<short> later(chunk, -200);
    ASSERT_EQ(store.write(3 * chunk, later.data(), unsigned(later.size())), later.size());
    EXPECT_EQ(store.sampleCount(), 4 * chunk);
    EXPECT_EQ(store.heldEnd(0), chunk + 500);
    EXPECT_EQ(store.heldEnd(chunk + 500), chunk + 500) << "a hole holds nothing";
    EXPECT_EQ(store.heldEnd(3 * chunk), 4 * chunk);
    EXPECT_EQ(store.nextHeld(chunk + 500), 3 * chunk);
    EXPECT_EQ(store.sampleAt(2 * chunk), 0);
    EXPECT_FALSE(store.whole());
    EXPECT_EQ(store.range(2 * chunk, 3 * chunk).hi, 0);

    // The hole is filled on from where the first span ends, and the rest
    // of what is given runs into the held span: dropped.
    const std::vector<short> fill(3 * chunk, 300);
    unsigned skipped = 0;
    EXPECT_EQ(store.write(chunk + 500, fill.data(), unsigned(fill.size()), &skipped), 2 * chunk - 500);
    EXPECT_EQ(skipped, chunk + 500) << "the rest runs into the held span";
    EXPECT_TRUE(store.whole());
    EXPECT_EQ(store.heldEnd(0), 4 * chunk);
    EXPECT_EQ(store.sampleAt(3 * chunk), -200) << "held audio was written over";
    EXPECT_EQ(store.sampleAt(2 * chunk + 7), 300);
    const PcmStore::MinMax filled = store.range(2 * chunk, 3 * chunk);
    EXPECT_EQ(filled.lo, 300);
    EXPECT_EQ(filled.hi, 300);
    EXPECT_EQ(store.outline(0, 4 * chunk).lo, -200);
    EXPECT_EQ(store.outline(0, 4 * chunk).hi, 300);
}
