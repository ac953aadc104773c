// Internal to the layer: the one handle table every area puts its objects in,
// and the wait machinery that waitable objects share.
#pragma once

#include <memory>

#include "oslayer/kernel.h"

namespace oslayer::kernel {

// Adds an object and returns its new handle (small, non-zero, never
// INVALID_HANDLE_VALUE, fits in 32 bits).
HANDLE Insert(std::shared_ptr<KernelObject> object);

// The object behind a handle, or nullptr (the caller sets ERROR_INVALID_HANDLE).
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
// Wakes every waiter to re-check its objects (call with WaitLock held or not).
void NotifyAll();

// Waits until the objects are signalled as `waitAll` asks, or the virtual
// time-out passes; acquires them (auto-reset, mutex ownership, semaphore
// count). Returns WAIT_OBJECT_0 + i, WAIT_ABANDONED_0 + i, WAIT_TIMEOUT or
// WAIT_FAILED.
DWORD Wait(const std::shared_ptr<KernelObject>* objects, DWORD count, bool waitAll, DWORD milliseconds);

}  // namespace oslayer::kernel

#include <mutex>

template <class F>
void oslayer::kernel::ChangeState(F&& change) {
    {
        std::lock_guard<std::mutex> lock(WaitLock());
        change();
    }
    NotifyAll();
}
