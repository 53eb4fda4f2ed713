/*
 * Computes a process's own memory from its statm file under /proc, as resident minus shared pages
 * times the page size: 5000 resident and 3000 shared pages of 4096 bytes give 8192000.
 */
#include "app/script/ProcessMemory.h"

#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <unistd.h>

namespace ProcessMemory {

qint64 residentBytes(pid_t process)
{
    char path[40];
    if (process == 0)
        std::snprintf(path, sizeof path, "/proc/self/statm");
    else
        std::snprintf(path, sizeof path, "/proc/%d/statm", int(process));
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    // One byte is kept back for the terminator, which read() does not add and strtoll() needs.
    char text[128];
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n <= 0)
        return -1;
    text[n] = '\0';
    // Pages: total size, resident, resident and shared (file-backed).
    char* end = nullptr;
    std::strtoll(text, &end, 10);
    const long long resident = std::strtoll(end, &end, 10);
    const long long shared = std::strtoll(end, &end, 10);
    // strtoll() gives 0 where it finds no number, so unreadable text ends here too.
    if (resident <= 0)
        return -1;
    static const long pageSize = ::sysconf(_SC_PAGESIZE);
    return qint64(resident - shared) * pageSize;
}

} // namespace ProcessMemory
