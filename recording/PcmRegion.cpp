#include "PcmRegion.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

size_t pageSize()
{
    static const size_t size = size_t(sysconf(_SC_PAGESIZE));
    return size;
}

// An unlinked file in `directory`: it goes with the process however that
// ends.
int unlinkedFile(const std::string& directory)
{
#ifdef O_TMPFILE
    const int fd = open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0)
        return fd;
#endif
    std::string path = directory + "/sonatrix-pcm-XXXXXX";
    const int tmp = mkostemp(path.data(), O_CLOEXEC);
    if (tmp >= 0)
        unlink(path.c_str());
    return tmp;
}

} // namespace

PcmRegion::PcmRegion(char* data, size_t bytes, int fd)
    : m_data(data)
    , m_bytes(bytes)
    , m_fd(fd)
{
}

PcmRegion::~PcmRegion()
{
    munmap(m_data, m_bytes);
    if (m_fd >= 0)
        close(m_fd);
}

std::unique_ptr<PcmRegion> PcmRegion::anonymous(size_t bytes)
{
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        return nullptr;
    // Fewer, larger first-touch faults while the samples stream in.
    madvise(p, bytes, MADV_HUGEPAGE);
    return std::unique_ptr<PcmRegion>(new PcmRegion(static_cast<char*>(p), bytes, -1));
}

std::unique_ptr<PcmRegion> PcmRegion::inFile(const std::string& directory, size_t bytes)
{
    const int fd = unlinkedFile(directory);
    if (fd < 0)
        return nullptr;
    if (posix_fallocate(fd, 0, off_t(bytes)) != 0) {
        close(fd);
        return nullptr;
    }
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED) {
        close(fd);
        return nullptr;
    }
    return std::unique_ptr<PcmRegion>(new PcmRegion(static_cast<char*>(p), bytes, fd));
}

void PcmRegion::release(size_t offset, size_t bytes) const
{
    if (m_fd < 0 || bytes == 0 || offset >= m_bytes)
        return;
    // Outward to whole pages: a shared file page dropped while a neighbour
    // is still being written keeps every byte, it is only faulted in again.
    const size_t page = pageSize();
    const size_t from = offset / page * page;
    const size_t to = std::min(m_bytes, (offset + bytes + page - 1) / page * page);
    madvise(m_data + from, to - from, MADV_DONTNEED);
}

void PcmRegion::discardBelow(size_t end) const
{
    const size_t to = std::min(m_bytes, end) / pageSize() * pageSize();
    if (to <= m_discardedTo)
        return;
    madvise(m_data + m_discardedTo, to - m_discardedTo, MADV_DONTNEED);
    m_discardedTo = to;
}

bool PcmRegion::populate(size_t offset, size_t bytes) const
{
#ifdef MADV_POPULATE_WRITE
    if (m_fd >= 0 || offset >= m_bytes)
        return false;
    const size_t page = pageSize();
    const size_t from = offset / page * page;
    const size_t to = std::min(m_bytes, (offset + bytes + page - 1) / page * page);
    // The memory is mapped as if written, its contents left alone: safe
    // beside a writer of the same pages.
    return madvise(m_data + from, to - from, MADV_POPULATE_WRITE) == 0;
#else
    (void)offset;
    (void)bytes;
    return false;
#endif
}

std::string PcmRegion::defaultDirectory()
{
    const char* dir = std::getenv("TMPDIR");
    return dir && *dir ? std::string(dir) : std::string("/tmp");
}
