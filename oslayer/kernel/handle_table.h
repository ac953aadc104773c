// Internal to the layer: the one handle table every area puts its objects in,
// and the wait machinery that waitable objects share.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "oslayer/kernel.h"

namespace oslayer::kernel {

// Pseudo handles of GetCurrentProcess/GetCurrentThread; never in the table.
inline const HANDLE kCurrentProcessHandle = reinterpret_cast<HANDLE>(uintptr_t{0x42});
inline const HANDLE kCurrentThreadHandle = reinterpret_cast<HANDLE>(uintptr_t{0x41});

// Adds an object and returns its new handle (small, non-zero, never
// INVALID_HANDLE_VALUE, fits in 32 bits).
HANDLE Insert(std::shared_ptr<KernelObject> object);

// The object behind a handle, or nullptr (the caller sets ERROR_INVALID_HANDLE).
// The current-thread pseudo handle gives the calling thread's object.
std::shared_ptr<KernelObject> Lookup(HANDLE h);

template <class T>
std::shared_ptr<T> LookupAs(HANDLE h) {
    return std::dynamic_pointer_cast<T>(Lookup(h));
}

// Removes the handle; the object lives on while others hold it.
bool Remove(HANDLE h);

// Every change of a waitable object's state goes through here so blocked
// waiters re-check. `change` runs under the wait lock.
template <class F>
void ChangeState(F&& change);

// The lock that guards the signalled state of every waitable object.
std::mutex& WaitLock();
// Wakes every waiter to re-check its objects. Safe with WaitLock held or
// not; a change made without WaitLock may be missed by a waiter that is just
// about to block, so change state under the lock (ChangeState does).
void NotifyAll();

// Waits until the objects are signalled as `waitAll` asks, or the virtual
// time-out passes; acquires them (auto-reset, mutex ownership, semaphore
// count). Returns WAIT_OBJECT_0 + i, WAIT_ABANDONED_0 + i, WAIT_TIMEOUT or
// WAIT_FAILED. With count 0 it just sleeps on the virtual clock.
DWORD Wait(const std::shared_ptr<KernelObject>* objects, DWORD count, bool waitAll, DWORD milliseconds);

// Deadlines are virtual milliseconds (oslayer::clock::NowMs).
constexpr uint64_t kNoDeadline = UINT64_MAX;
uint64_t DeadlineAfter(DWORD milliseconds);  // INFINITE gives kNoDeadline

// For waits of one's own (a message queue, a sent message's reply): with
// WaitLock held through `lock`, blocks until NotifyAll, a virtual clock
// change or the deadline. Returns false once the deadline has passed.
// `poll` caps the block at a few real ms, for state that changes in another
// process.
bool WaitOnce(std::unique_lock<std::mutex>& lock, uint64_t deadline, bool poll = false);

template <class Pred>
bool WaitUntil(std::unique_lock<std::mutex>& lock, uint64_t deadline, Pred pred) {
    while (!pred()) {
        if (!WaitOnce(lock, deadline)) return pred();
    }
    return true;
}

// The clock calls this after virtual time jumps or changes pace, so blocked
// waits re-check their deadlines.
void WakeAfterClockChange();

// Number of threads blocked in Wait right now (tests use it to know a
// waiter is in place before they advance the clock).
size_t BlockedWaits();

}  // namespace oslayer::kernel

template <class F>
void oslayer::kernel::ChangeState(F&& change) {
    {
        std::lock_guard<std::mutex> lock(WaitLock());
        change();
    }
    NotifyAll();
}
