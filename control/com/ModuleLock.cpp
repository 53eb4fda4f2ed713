#include "control/com/ModuleLock.h"

#include <atomic>

namespace ax {

namespace {

std::atomic<int> objects { 0 };
std::atomic<int> locks { 0 };

} // namespace

void ModuleLock::objectCreated()
{
    objects.fetch_add(1);
}

void ModuleLock::objectDestroyed()
{
    objects.fetch_sub(1);
}

void ModuleLock::lock()
{
    locks.fetch_add(1);
}

bool ModuleLock::unlock()
{
    // An unbalanced unlock must not let a later lock count for nothing.
    int held = locks.load();
    while (held > 0) {
        if (locks.compare_exchange_weak(held, held - 1))
            return true;
    }
    return false;
}

int ModuleLock::objectCount()
{
    return objects.load();
}

int ModuleLock::lockCount()
{
    return locks.load();
}

bool ModuleLock::canUnload()
{
    return objects.load() == 0 && locks.load() == 0;
}

} // namespace ax
