// The one handle table and the wait machinery shared by every waitable
// object: one lock, one condition, and waiters that re-check on each change.
#include "kernel/handle_table.h"

#include <algorithm>
#include <condition_variable>
#include <unordered_map>
#include <vector>

#include "clock/virtual_clock.h"
#include "kernel/wait_internal.h"
#include "oslayer/clock.h"

namespace oslayer::kernel {
namespace {

// Handles are multiples of 4 from 0x100 on, not reused until the 32-bit
// range wraps, so a stale handle does not reach a newer object.
constexpr uint32_t kFirstHandle = 0x100;
// Itself a multiple of 4 and the last value handed out before numbering starts again at
// kFirstHandle.
constexpr uint32_t kLastHandle = 0x7FFFFFF0;

struct Table {
    std::mutex lock;
    std::unordered_map<uint32_t, std::shared_ptr<KernelObject>> objects;
    uint32_t next = kFirstHandle;
};

// The list points at Waiter objects on the stacks of running Wait calls, so each one is taken out
// before its call returns.
struct WaitState {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<Waiter*> waiters;
    // Threads inside WaitOnce. Waits that use WaitOnce directly, such as those of message queues,
    // count here without an entry in `waiters`.
    size_t blocked = 0;
};

// Never destroyed: threads and static destructors may still close handles.
Table& T() {
    static Table* table = new Table;
    return *table;
}

WaitState& W() {
    static WaitState* state = new WaitState;
    return *state;
}

// Drops the upper half of a 64-bit handle, so InTableRange must have accepted it first; otherwise
// a foreign value could match a live entry.
uint32_t HandleValue(HANDLE h) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(h)); }

// 0x100 and 0x104 pass, 0x102 fails on alignment, and the pseudo handles 0x41 and 0x42 lie below
// the range.
bool InTableRange(HANDLE h) {
    auto raw = reinterpret_cast<uintptr_t>(h);
    return raw >= kFirstHandle && raw <= kLastHandle && raw % 4 == 0;
}

}  // namespace

HANDLE Insert(std::shared_ptr<KernelObject> object) {
    if (!object) return nullptr;
    Table& t = T();
    std::lock_guard<std::mutex> guard(t.lock);
    // After a wrap the next value may still be in use; emplace then leaves the old entry alone and
    // the loop tries the next one. The object is copied, not moved, so that it survives a failed
    // attempt.
    for (;;) {
        uint32_t value = t.next;
        t.next = t.next >= kLastHandle ? kFirstHandle : t.next + 4;
        if (t.objects.emplace(value, object).second) return reinterpret_cast<HANDLE>(uintptr_t{value});
    }
}

std::shared_ptr<KernelObject> Lookup(HANDLE h) {
    // Must come before the range check, which would reject this value. The process pseudo handle
    // has no such case and gives nullptr.
    if (h == kCurrentThreadHandle) return CurrentThreadObject();
    if (!InTableRange(h)) return nullptr;
    Table& t = T();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.objects.find(HandleValue(h));
    // The reference is copied while the lock is held, so the object stays alive for the caller
    // even if another thread removes the handle.
    return it == t.objects.end() ? nullptr : it->second;
}

bool Remove(HANDLE h) {
    if (!InTableRange(h)) return false;
    std::shared_ptr<KernelObject> dropped;  // released after the table lock
    Table& t = T();
    {
        std::lock_guard<std::mutex> guard(t.lock);
        auto it = t.objects.find(HandleValue(h));
        if (it == t.objects.end()) return false;
        // Moving the reference out keeps a destructor from running inside the table lock. That
        // matters for objects such as a message queue end, whose destructor takes the wait lock.
        dropped = std::move(it->second);
        t.objects.erase(it);
    }
    return true;
}

std::mutex& WaitLock() { return W().lock; }

void NotifyAll() { W().changed.notify_all(); }

void WakeAfterClockChange() {
    // Taking the lock once orders the clock change before any waiter's next
    // deadline check, so none misses it and blocks on a stale deadline.
    { std::lock_guard<std::mutex> guard(W().lock); }
    W().changed.notify_all();
}

// A time-out of 0 gives the current time, which WaitOnce treats as passed, so such a wait does not
// block. The sum is made in 64 bits and cannot wrap at the DWORD limit.
uint64_t DeadlineAfter(DWORD milliseconds) {
    if (milliseconds == INFINITE) return kNoDeadline;
    return clock::NowMs() + milliseconds;
}

// Returning true says only that time is left, not that anything changed: wake-ups may be spurious
// or meant for another waiter. Callers loop and test their own condition each time.
bool WaitOnce(std::unique_lock<std::mutex>& lock, uint64_t deadline, bool poll) {
    if (deadline != kNoDeadline && clock::NowMs() >= deadline) return false;
    WaitState& w = W();
    // Worked out anew on each call, so after a clock jump the next round blocks until the right
    // real time. The maximum time point stands for no deadline and selects the untimed wait.
    auto until = deadline == kNoDeadline ? std::chrono::steady_clock::time_point::max() : clock::RealTimeOf(deadline);
    // Also turns a wait without a deadline into a timed one, so the caller's loop looks again
    // about every 5 ms.
    if (poll) until = std::min(until, std::chrono::steady_clock::now() + std::chrono::milliseconds(5));
    // Changed under the lock, which the wait gives up only as it blocks. A thread that
    // BlockedWaits counts can therefore no longer miss a notification.
    ++w.blocked;
    if (until == std::chrono::steady_clock::time_point::max())
        w.changed.wait(lock);
    else
        w.changed.wait_until(lock, until);
    --w.blocked;
    return deadline == kNoDeadline || clock::NowMs() < deadline;
}

size_t BlockedWaits() {
    std::lock_guard<std::mutex> guard(W().lock);
    return W().blocked;
}

// Takes no lock: the caller must hold WaitLock for as long as it uses the pointer. An index past
// the end gives nullptr, which can end a walk through the list.
Waiter* WaiterAt(size_t index) {
    auto& list = W().waiters;
    return index < list.size() ? list[index] : nullptr;
}

// Needs WaitLock. It either acquires what the waiter asked for and sets the result, or returns
// false with nothing acquired. A result already set stands, since acquiring again would take the
// objects twice.
bool TrySatisfy(Waiter& waiter) {
    if (waiter.result != kWaitPending) return true;
    // A wait for no objects is a plain sleep; the waitAll branch below would count it as satisfied
    // at once.
    if (waiter.count == 0) return false;
    const DWORD tid = waiter.threadId;
    if (waiter.waitAll) {
        for (DWORD i = 0; i < waiter.count; ++i) {
            if (!waiter.objects[i]->IsSignalled(tid)) {
                // A probe can itself take something, as a named mutex takes its host lock. If
                // object 2 is not signalled, the probes of objects 0 and 1 are undone, so a partly
                // satisfied wait holds nothing.
                for (DWORD j = 0; j < i; ++j) waiter.objects[j]->CancelProbe(tid);
                return false;
            }
        }
        DWORD result = WAIT_OBJECT_0;
        for (DWORD i = 0; i < waiter.count; ++i) {
            // Read before Acquire, which clears a mutex's abandoned flags. The lowest abandoned
            // index is reported: with objects 1 and 2 abandoned the result is WAIT_ABANDONED_0 +
            // 1, yet all are acquired.
            if (result == WAIT_OBJECT_0 && waiter.objects[i]->Abandoned()) result = WAIT_ABANDONED_0 + i;
            waiter.objects[i]->Acquire(tid);
        }
        waiter.result = result;
        return true;
    }
    // The lowest signalled index wins, and the objects after it are neither probed nor acquired.
    for (DWORD i = 0; i < waiter.count; ++i) {
        KernelObject& object = *waiter.objects[i];
        if (object.IsSignalled(tid)) {
            bool abandoned = object.Abandoned();
            object.Acquire(tid);
            waiter.result = (abandoned ? WAIT_ABANDONED_0 : WAIT_OBJECT_0) + i;
            return true;
        }
    }
    return false;
}

DWORD Wait(const std::shared_ptr<KernelObject>* objects, DWORD count, bool waitAll, DWORD milliseconds) {
    if (count > MAXIMUM_WAIT_OBJECTS || (count > 0 && !objects)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    bool poll = false;
    for (DWORD i = 0; i < count; ++i) {
        if (!objects[i] || !objects[i]->Waitable()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return WAIT_FAILED;
        }
        // One object that needs polling makes the whole wait poll.
        poll = poll || objects[i]->NeedsPolling();
        // Waiting for all of one object twice could never be satisfied.
        for (DWORD j = 0; waitAll && j < i; ++j) {
            if (objects[j] == objects[i]) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return WAIT_FAILED;
            }
        }
    }
    const uint64_t deadline = DeadlineAfter(milliseconds);
    Waiter waiter{objects, count, waitAll, CurrentThreadId()};
    WaitState& w = W();
    std::unique_lock<std::mutex> lock(w.lock);
    // Tried before any deadline check, so a time-out of 0 still acquires objects that are
    // signalled now.
    if (TrySatisfy(waiter)) return waiter.result;
    w.waiters.push_back(&waiter);
    for (;;) {
        bool inTime = WaitOnce(lock, deadline, poll);
        // The objects are tried once more even when time has run out, so a signal that arrives
        // together with the deadline wins over WAIT_TIMEOUT.
        if (TrySatisfy(waiter) || !inTime) break;
    }
    // The lock is held again here, so nobody can reach the waiter through the list once it goes
    // out of scope.
    w.waiters.erase(std::find(w.waiters.begin(), w.waiters.end(), &waiter));
    return waiter.result == kWaitPending ? WAIT_TIMEOUT : waiter.result;
}

}  // namespace oslayer::kernel

namespace {
thread_local DWORD t_lastError = 0;
}

DWORD GetLastError() { return t_lastError; }

void SetLastError(DWORD err) { t_lastError = err; }

BOOL CloseHandle(HANDLE h) {
    using namespace oslayer::kernel;
    // Pseudo handles own nothing, so closing one succeeds without effect.
    if (h == kCurrentThreadHandle || h == kCurrentProcessHandle) return TRUE;
    if (!Remove(h)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

DWORD WaitForSingleObject(HANDLE h, DWORD milliseconds) {
    auto object = oslayer::kernel::Lookup(h);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    // The local reference keeps the object alive through the wait, even if its handle is closed
    // meanwhile.
    return oslayer::kernel::Wait(&object, 1, false, milliseconds);
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds) {
    // Count 0 is refused here because Wait would take it as a sleep.
    if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || !handles) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    std::vector<std::shared_ptr<oslayer::KernelObject>> objects(count);
    for (DWORD i = 0; i < count; ++i) {
        objects[i] = oslayer::kernel::Lookup(handles[i]);
        if (!objects[i]) {
            SetLastError(ERROR_INVALID_HANDLE);
            return WAIT_FAILED;
        }
    }
    return oslayer::kernel::Wait(objects.data(), count, waitAll != FALSE, milliseconds);
}
