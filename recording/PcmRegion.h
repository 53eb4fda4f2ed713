#pragma once

#include <cstddef>
#include <memory>
#include <string>

// Memory for a run of a PcmStore's chunks: anonymous memory for the first
// part of a recording, pages of an unlinked temporary file beyond it.
//
// File pages are a shared mapping, so release() can drop them from the
// process at any time (by whichever thread is done with them) without
// losing a sample: a later read faults them back in from the page cache or
// the file. That keeps a long recording's resident memory to the pages in
// use while the pointers handed out stay valid for the region's life.
//
// Ownership: owned by one PcmStore; unmapped when destroyed. Threads:
// create() and the destructor on the store's writer thread; data(),
// release() and populate() from any thread.
class PcmRegion {
public:
    // `bytes` is a multiple of the page size. A file region's backing is
    // reserved on disk up front, so a full disk shows here (nullptr) and
    // never as a fault when a sample is stored.
    static std::unique_ptr<PcmRegion> anonymous(size_t bytes);
    static std::unique_ptr<PcmRegion> inFile(const std::string& directory, size_t bytes);
    ~PcmRegion();

    PcmRegion(const PcmRegion&) = delete;
    PcmRegion& operator=(const PcmRegion&) = delete;

    char* data() const { return m_data; }
    bool fileBacked() const { return m_fd >= 0; }

    // Drops the pages covering [offset, offset + bytes) from memory; a
    // file region only (anonymous pages would lose their contents).
    void release(size_t offset, size_t bytes) const;
    // Gives the whole pages below `end` back to the system for good (an
    // anonymous region's read as zero afterwards): nothing before `end` is
    // needed again. The page holding `end` stays. One thread only (the
    // one that reads the region last).
    void discardBelow(size_t end) const;
    // Faults the anonymous pages of [offset, offset + bytes) in without
    // touching what they hold, so that their first write costs no fault.
    // False when the kernel cannot (before Linux 5.14) or for a file
    // region. Any thread.
    bool populate(size_t offset, size_t bytes) const;

    // The directory spill files go to: $TMPDIR, else /tmp.
    static std::string defaultDirectory();

private:
    PcmRegion(char* data, size_t bytes, int fd);

    char* m_data;
    size_t m_bytes;
    int m_fd;
    // Pages below this are discarded.
    mutable size_t m_discardedTo = 0;
};
