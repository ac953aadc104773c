// Recursive critical sections over std::recursive_mutex.
#include <atomic>
#include <mutex>

#include "oslayer/kernel.h"

namespace {

// Keeps a heap-allocated std::recursive_mutex behind each section's impl pointer. Enter, try and
// leave all reach it through this lookup, while delete frees it and sets the pointer back to null.
std::recursive_mutex* Impl(LPCRITICAL_SECTION cs) {
    // A section left zero (a static never initialised) is made on first use.
    std::atomic_ref<void*> slot(cs->impl);
    void* current = slot.load(std::memory_order_acquire);
    if (current) return static_cast<std::recursive_mutex*>(current);
    auto* made = new std::recursive_mutex;
    // If two threads race here, one exchange wins; the loser finds the winner's pointer in
    // `current` and drops its own mutex, so both lock the same one.
    if (slot.compare_exchange_strong(current, made, std::memory_order_acq_rel)) return made;
    delete made;
    return static_cast<std::recursive_mutex*>(current);
}

}  // namespace

void InitializeCriticalSection(LPCRITICAL_SECTION cs) {
    if (cs) cs->impl = new std::recursive_mutex;
}

void DeleteCriticalSection(LPCRITICAL_SECTION cs) {
    if (!cs || !cs->impl) return;
    delete static_cast<std::recursive_mutex*>(cs->impl);
    cs->impl = nullptr;
}

void EnterCriticalSection(LPCRITICAL_SECTION cs) { Impl(cs)->lock(); }

void LeaveCriticalSection(LPCRITICAL_SECTION cs) { Impl(cs)->unlock(); }

BOOL TryEnterCriticalSection(LPCRITICAL_SECTION cs) { return Impl(cs)->try_lock() ? TRUE : FALSE; }
