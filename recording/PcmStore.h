#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class PagePrefaulter;
class PcmRegion;

// One call leg's decoded audio: mono 16-bit PCM at 8000 samples per second,
// stored in one-second chunks, with min/max summaries of every block of 125
// samples and of every chunk for the views that draw it.
//
// Threads: append() and the summaries belong to one writer thread (the GUI
// thread, where the decoding graph runs). One other thread (the audio
// output, or a file writer) may read the chunks at the same time through
// chunkCount(), chunkData() and chunkSamples(), without a lock: chunks
// never move once allocated, a chunk is published by the release store of
// the chunk count after it is linked, and a chunk's filled count is stored
// with release after its samples are copied. A reader thus never sees a
// half-linked chunk or a filled count ahead of the samples.
//
// Memory stays flat in the call's length: chunks are allocated a segment
// (1024 of them) at a time, and the segments past the first hour or so live
// in temporary files whose pages are dropped from memory once written and
// once read (release()). Only the summaries and the pages in use stay
// resident; a released page comes back from the file when it is read again.
// A segment whose file cannot be made (no space) is kept in memory instead.
//
// A leg may be held in spans, with holes between them, when its parts
// arrive out of order (a seek far past what a download has delivered starts
// another transfer there): write() puts samples at any position from which
// the leg is not held yet. Every span but the first begins on a chunk's
// edge, so that each chunk holds one run from its start (its filled count)
// and the reader's rule stays as it is: a chunk of a hole is published
// empty and fills like the last one. What lies in a hole reads as silence,
// and samples given for a stretch already held are dropped, so that two
// writers meeting never overwrite each other.
//
// A store that is only streamed out (setStreamingOnly(), for the export,
// which never plays) keeps no samples the one reader is done with: its
// chunks are all anonymous memory, and release() gives their pages back
// to the system for good. Nothing is spilled to files, and memory stays
// flat in the call's length; without summaries (keepSummaries false) even
// they are not kept.
//
// Once a leg has grown past a couple of minutes, a thread of its own
// (PagePrefaulter) faults its memory in a few MiB ahead of the writer, so
// that the kernel zeroes fresh pages beside the writer rather than in its
// copies.
//
// Ownership: shared (std::shared_ptr) by the recording and whatever reads
// it, so that a view, the audio delegate or a writer thread never outlives
// the samples it reads.
class PcmStore {
public:
    static constexpr unsigned SampleRate = 8000;
    static constexpr unsigned ChunkSamples = 8000;
    static constexpr double SampleSeconds = 0.000125;
    // Samples summarised per block; divides a chunk.
    static constexpr unsigned BlockSamples = 125;

    struct MinMax {
        short lo;
        short hi;
    };

    // Seconds kept in memory before segments go to files (rounded up to
    // whole segments); files are made in `spillDirectory`, by default
    // PcmRegion::defaultDirectory().
    static constexpr uint64_t DefaultMemorySeconds = 3600;

    // 2 GiB of audio: past any call a recorder keeps (about 37 hours), short
    // of filling a disk with the spill files of an endless stream.
    static constexpr uint64_t DefaultSampleLimit = (uint64_t(2) << 30) / sizeof(short);

    explicit PcmStore(uint64_t memorySeconds = DefaultMemorySeconds, std::string spillDirectory = {});
    ~PcmStore();

    PcmStore(const PcmStore&) = delete;
    PcmStore& operator=(const PcmStore&) = delete;

    // Streaming-only: chunks the reader releases are discarded. Writer
    // thread, before the first append and before the reader starts.
    // Without summaries range() and outline() tell nothing (an empty range).
    void setStreamingOnly(bool keepSummaries);
    bool streamingOnly() const { return m_streaming; }
    // Chunks discarded so far (streaming only); any thread.
    size_t discardedChunks() const { return m_discarded.load(std::memory_order_acquire); }

    // Appends `count` samples, filling the last chunk before starting a new
    // one; what would pass the sample limit is dropped. Writer thread.
    void append(const short* samples, unsigned count);
    void setSampleLimit(uint64_t samples) { m_limit = samples; }
    uint64_t sampleLimit() const { return m_limit; }
    // Samples were dropped at the limit (or because no memory was left).
    bool truncated() const { return m_truncated; }

    // Writes `count` samples from sample `at` on: a position where the
    // leg's held audio ends (sampleCount() for an append), or a chunk's
    // first sample inside a hole or past the end. Samples for positions
    // already held are skipped, not written, and once written samples run
    // into held ones the rest is dropped. Returns the samples written;
    // `skipped`, when given, receives those dropped as held. Writer thread.
    unsigned write(uint64_t at, const short* samples, unsigned count, unsigned* skipped = nullptr);

    // Samples stored, holes included: the end of the last span. Writer
    // thread.
    uint64_t sampleCount() const { return m_stored; }
    // Where the span of held audio that holds sample `at` ends; `at` itself
    // when the leg does not hold it. Any thread under the reader's rule.
    uint64_t heldEnd(uint64_t at) const;
    // Where held audio next begins at or after `at` (a span's first
    // sample), or sampleCount() when none does.
    uint64_t nextHeld(uint64_t at) const;
    // Whether the leg holds every sample up to its end.
    bool whole() const { return heldEnd(0) == m_stored; }
    // Counts every sample written: a change means what is held changed,
    // in a hole as well as at the end. Writer thread.
    uint64_t revision() const { return m_revision; }
    // Where the last write ended: sampleCount() after an append, less after
    // the filling of a hole.
    uint64_t lastWriteEnd() const { return m_lastWriteEnd; }
    // Seconds stored, from the whole count so that whole seconds read whole.
    double duration() const { return double(m_stored) / SampleRate; }

    // Safe from one concurrent reader thread.
    size_t chunkCount() const { return m_chunkCount.load(std::memory_order_acquire); }
    const short* chunkData(size_t i) const { return samplesOf(i); }
    unsigned chunkSamples(size_t i) const { return segmentOf(i)->filled[i % SegmentChunks].load(std::memory_order_acquire); }
    // The reader is done with chunk `i` (and those before) for now: a
    // file-backed chunk's pages leave memory, 16 chunks at a time (reading
    // them again brings them back). In a streaming-only store the reader is
    // done with them for good: their samples are discarded (the reader's
    // call alone; the writer's own releases leave them be).
    void release(size_t i) const;

    // Writer thread; `i` and the range must lie within what is stored.
    short sampleAt(uint64_t i) const { return samplesOf(size_t(i / ChunkSamples))[i % ChunkSamples]; }
    // Chunks whose samples live in files.
    size_t fileBackedChunks() const;
    // The lowest and highest sample of [from, to), from the summaries where
    // whole blocks and chunks are covered. Streaming only: from the
    // summaries alone, as outline(), since the samples may be gone.
    MinMax range(uint64_t from, uint64_t to) const;
    // The same from the summaries alone, with [from, to) widened to whole
    // blocks: for drawing spans of many blocks, where a block either side
    // cannot show, and no sample page is touched (a long recording's pages
    // stay out of memory however often it is drawn).
    MinMax outline(uint64_t from, uint64_t to) const;

private:
    // Two levels, so that publishing a chunk never moves the ones before.
    // A segment's samples are one region; 1024 chunks of 16000 bytes are a
    // whole number of pages.
    static constexpr size_t SegmentChunks = 1024;
    static constexpr size_t DirectorySegments = 4096;
    static constexpr size_t ChunkBytes = ChunkSamples * sizeof(short);
    static constexpr size_t SegmentBytes = SegmentChunks * ChunkBytes;
    static constexpr size_t FaultAroundChunks = 5;
    static constexpr size_t ReleaseChunks = 16;
    // Samples stored before the pages ahead are faulted in, how far ahead,
    // and in what steps (a huge page).
    static constexpr uint64_t PrefaultFrom = uint64_t(1) << 20;
    static constexpr uint64_t PrefaultAhead = uint64_t(2) << 20;
    static constexpr uint64_t PrefaultStep = uint64_t(1) << 20;
    struct Segment {
        std::unique_ptr<PcmRegion> region;
        short* samples = nullptr;
        std::atomic<unsigned> filled[SegmentChunks];
    };

    const Segment* segmentOf(size_t chunk) const { return m_directory[chunk / SegmentChunks].get(); }
    short* samplesOf(size_t chunk) const { return segmentOf(chunk)->samples + (chunk % SegmentChunks) * ChunkSamples; }
    // Publishes a new chunk (allocating its segment when it is the first);
    // false when the directory is full or no memory is left.
    bool addChunk();
    // Maps segment `seg` when it is not yet; false when it cannot be.
    bool allocateSegment(size_t seg);
    void prefaultAhead();
    void releasePages(size_t i) const;
    void summarise(uint64_t from, uint64_t to);
    std::atomic<unsigned>& filledOf(size_t chunk) const
    {
        return m_directory[chunk / SegmentChunks]->filled[chunk % SegmentChunks];
    }

    uint64_t m_revision = 0;
    uint64_t m_lastWriteEnd = 0;
    // Only what was stored counts, should the directory ever fill up.
    uint64_t m_stored = 0;
    uint64_t m_limit = DefaultSampleLimit;
    bool m_truncated = false;
    std::unique_ptr<std::unique_ptr<Segment>[]> m_directory;
    size_t m_memorySegments;
    std::string m_spillDirectory;
    std::atomic<size_t> m_chunkCount {0};
    // Set before the reader starts (so it sees them without a lock).
    bool m_streaming = false;
    bool m_summaries = true;
    // Streaming: chunks below this are discarded; the reader's.
    mutable std::atomic<size_t> m_discarded {0};

    std::vector<MinMax> m_blockRange;
    std::vector<MinMax> m_chunkRange;

    // Samples up to which the pages have been asked for; writer thread.
    uint64_t m_prefaulted = 0;
    bool m_prefaulting = true;
    // Last: it goes before the regions it faults in.
    std::unique_ptr<PagePrefaulter> m_prefaulter;
};
