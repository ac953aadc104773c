// Internal to the kernel area: the blocked waits, so PulseEvent can release
// exactly the threads that wait at the moment it is called.
#pragma once

#include <memory>

#include "kernel/handle_table.h"

namespace oslayer::kernel {

constexpr DWORD kWaitPending = 0xFFFFFFFEu;

struct Waiter {
    const std::shared_ptr<KernelObject>* objects = nullptr;
    DWORD count = 0;
    bool waitAll = false;
    DWORD threadId = 0;
    DWORD result = kWaitPending;  // set by whoever satisfies the wait
};

// With WaitLock held: acquires the waiter's objects when its condition holds
// now, and records the result.
bool TrySatisfy(Waiter& waiter);

// With WaitLock held: calls `visit` for each blocked waiter, oldest first,
// until it returns false.
template <class F>
void ForEachWaiter(F&& visit);

// Implementation detail of ForEachWaiter.
Waiter* WaiterAt(size_t index);

// The calling thread's id, without side effects on the last error.
DWORD CurrentThreadId();
// The calling thread's object (created on first use for threads started
// outside the layer).
std::shared_ptr<KernelObject> CurrentThreadObject();
// With WaitLock held: mutexes still owned by a thread that ends become
// abandoned (mutex.cpp).
void AbandonMutexesOf(DWORD threadId);

}  // namespace oslayer::kernel

template <class F>
void oslayer::kernel::ForEachWaiter(F&& visit) {
    for (size_t i = 0;; ++i) {
        Waiter* w = WaiterAt(i);
        if (!w || !visit(*w)) return;
    }
}
