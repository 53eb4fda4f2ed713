#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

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

    PcmStore();
    ~PcmStore();

    PcmStore(const PcmStore&) = delete;
    PcmStore& operator=(const PcmStore&) = delete;

    // Appends `count` samples, filling the last chunk before starting a new
    // one. Writer thread.
    void append(const short* samples, unsigned count);

    // Samples stored. Writer thread.
    uint64_t sampleCount() const { return m_stored; }
    // Seconds stored, from the whole count so that whole seconds read whole.
    double duration() const { return double(m_stored) / SampleRate; }

    // Safe from one concurrent reader thread.
    size_t chunkCount() const { return m_chunkCount.load(std::memory_order_acquire); }
    const short* chunkData(size_t i) const { return chunkAt(i)->samples; }
    unsigned chunkSamples(size_t i) const { return chunkAt(i)->filled.load(std::memory_order_acquire); }

    // Writer thread; `i` and the range must lie within what is stored.
    short sampleAt(uint64_t i) const { return chunkAt(size_t(i / ChunkSamples))->samples[i % ChunkSamples]; }
    // The lowest and highest sample of [from, to), from the summaries where
    // whole blocks and chunks are covered.
    MinMax range(uint64_t from, uint64_t to) const;

private:
    struct Chunk {
        short samples[ChunkSamples] = {};
        std::atomic<unsigned> filled {0};
    };
    // Two levels, so that publishing a chunk never moves the ones before.
    static constexpr size_t SegmentChunks = 1024;
    static constexpr size_t DirectorySegments = 4096;
    struct Segment {
        Chunk* chunks[SegmentChunks] = {};
    };

    Chunk* chunkAt(size_t i) const { return m_directory[i / SegmentChunks]->chunks[i % SegmentChunks]; }
    // Links a new zero-filled chunk and publishes it; false when the
    // directory is full.
    bool addChunk();
    void summarise(uint64_t from, uint64_t to);

    // Only what was stored counts, should the directory ever fill up.
    uint64_t m_stored = 0;
    std::unique_ptr<Segment*[]> m_directory;
    std::atomic<size_t> m_chunkCount {0};

    std::vector<MinMax> m_blockRange;
    std::vector<MinMax> m_chunkRange;
};
