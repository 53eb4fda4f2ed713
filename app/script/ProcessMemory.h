#pragma once

#include <QtGlobal>

#include <sys/types.h>

// The memory a process holds for itself: its resident anonymous pages
// (heaps, stacks, a script engine's heap), without the libraries and files
// it maps, which it shares with others. Cheap enough to read every few
// milliseconds, from any thread.
namespace ProcessMemory {

// In bytes; -1 when the process is gone or the system does not say.
// Process 0 is this one.
qint64 residentBytes(pid_t process = 0);

} // namespace ProcessMemory
