#pragma once

// Counts what keeps the library in use: live objects handed to hosts
// (class factories included) and the locks hosts took through
// IClassFactory::LockServer. The library may be unloaded only when both are
// zero. Safe from any thread.
namespace ax {

class ModuleLock {
public:
    static void objectCreated();
    static void objectDestroyed();
    static void lock();
    // False, and nothing changes, when no lock is held.
    static bool unlock();

    static int objectCount();
    static int lockCount();
    static bool canUnload();
};

} // namespace ax
