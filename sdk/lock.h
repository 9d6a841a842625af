#pragma once
// The one kind of lock the module takes, around its few process-wide tables: hosts render on several threads,
// each with its own context, and call into the module from all of them. Held only for table work, never over a
// compile, a draw or a call into the host.
//
// Windows builds use a slim reader/writer lock: the toolchain's win32 thread model has no std::mutex.
#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <mutex>
#endif

namespace ffglex {

class Lock {
public:
    constexpr Lock() = default;
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
#if defined(_WIN32)
    void lock() { AcquireSRWLockExclusive(&lock_); }
    void unlock() { ReleaseSRWLockExclusive(&lock_); }

private:
    SRWLOCK lock_ = SRWLOCK_INIT;
#else
    void lock() { mutex_.lock(); }
    void unlock() { mutex_.unlock(); }

private:
    std::mutex mutex_;
#endif
};

class LockGuard {
public:
    explicit LockGuard(Lock& held) : lock(held) { lock.lock(); }
    ~LockGuard() { lock.unlock(); }
    LockGuard(const LockGuard&) = delete;
    LockGuard& operator=(const LockGuard&) = delete;

private:
    Lock& lock;
};

}  // namespace ffglex
