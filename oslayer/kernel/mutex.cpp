// Mutexes: owned by a thread, recursive, abandoned when the owner ends.
// Named ones are shared with the other processes of the device root.
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "kernel/handle_table.h"
#include "kernel/host_mutex.h"
#include "kernel/named_objects.h"
#include "kernel/wait_internal.h"

namespace oslayer::kernel {
namespace {

class Mutex;

// Owned mutexes by thread id, guarded by WaitLock.
std::map<DWORD, std::vector<std::weak_ptr<Mutex>>>& Owned() {
    // Weak references, so that owning a mutex does not keep it alive. Entries that have expired
    // are swept out by Disown.
    static auto* owned = new std::map<DWORD, std::vector<std::weak_ptr<Mutex>>>;
    return *owned;
}

// Ownership has two levels: owner_ and recursion_ name the thread within this process, and host_,
// if present, holds the lock against other processes. While a thread owns a named mutex, its host
// lock stays held.
class Mutex : public KernelObject, public std::enable_shared_from_this<Mutex> {
public:
    explicit Mutex(std::unique_ptr<HostMutex> host = nullptr) : host_(std::move(host)) {}

    // Not a pure query: for a free named mutex it takes the host lock. With WaitLock still held, a
    // true result must be followed by Acquire, which keeps that lock, or by CancelProbe, which
    // gives it back.
    bool IsSignalled(DWORD threadId) const override {
        if (owner_ == threadId) return true;
        if (owner_ != 0) return false;
        if (!host_) return true;
        bool abandoned = false;
        if (!host_->TryLock(abandoned)) return false;
        // Adds to the earlier finding instead of replacing it, because TryLock reports no
        // abandonment when this process already has the lock.
        hostAbandoned_ = hostAbandoned_ || abandoned;
        return true;
    }
    void Acquire(DWORD threadId) override {
        // A repeated acquire by the owner only deepens the count, and each one needs its own
        // release.
        if (owner_ == threadId) {
            ++recursion_;
            return;
        }
        owner_ = threadId;
        recursion_ = 1;
        abandoned_ = false;
        hostAbandoned_ = false;
        Owned()[threadId].push_back(weak_from_this());
    }
    bool Abandoned() const override { return owner_ == 0 && (abandoned_ || hostAbandoned_); }
    void CancelProbe(DWORD) override {
        // Only a lock taken by a probe is given back; with an owner set, the lock belongs to that
        // owner. Passing hostAbandoned_ on leaves the pid in the file, so the next taker still
        // sees the abandonment.
        if (owner_ == 0 && host_) host_->Unlock(hostAbandoned_);
    }
    // Another process cannot signal this process's condition variable, so its release is found
    // only by looking again.
    bool NeedsPolling() const override { return host_ != nullptr; }
    bool Waitable() const override { return true; }
    const char* Kind() const override { return "mutex"; }

    // With WaitLock held.
    bool Release(DWORD threadId) {
        if (owner_ != threadId || recursion_ == 0) return false;
        // After three acquires the count goes 2, 1, 0, and only the third release frees the mutex.
        if (--recursion_ == 0) {
            Disown();
            if (host_) host_->Unlock();
        }
        return true;
    }
    // Drops ownership at any recursion depth. abandoned_ tells waiters in this process, and the
    // pid left by Unlock(true) tells other processes. Needs WaitLock and wakes nobody itself.
    void Abandon() {
        Disown();
        abandoned_ = true;
        if (host_) host_->Unlock(true);
    }
    DWORD owner() const { return owner_; }

private:
    // Finds the list by owner_, so that field is cleared last. It may erase the thread's whole
    // entry in Owned(), which invalidates iterators to it.
    void Disown() {
        auto it = Owned().find(owner_);
        if (it != Owned().end()) {
            auto& list = it->second;
            list.erase(std::remove_if(list.begin(), list.end(),
                                      [this](const std::weak_ptr<Mutex>& w) {
                                          auto m = w.lock();
                                          return !m || m.get() == this;
                                      }),
                       list.end());
            if (list.empty()) Owned().erase(it);
        }
        owner_ = 0;
        recursion_ = 0;
    }

    std::unique_ptr<HostMutex> host_;
    DWORD owner_ = 0;
    DWORD recursion_ = 0;
    bool abandoned_ = false;
    mutable bool hostAbandoned_ = false;
};

}  // namespace

// Takes no lock and sends no notification: the caller must hold WaitLock and wake the waiters
// afterwards.
void AbandonMutexesOf(DWORD threadId) {
    auto it = Owned().find(threadId);
    if (it == Owned().end()) return;
    // Collected first because each Abandon edits the list being walked and may erase its map
    // entry.
    std::vector<std::shared_ptr<Mutex>> held;
    for (auto& w : it->second)
        if (auto m = w.lock()) held.push_back(m);
    for (auto& m : held)
        if (m->owner() == threadId) m->Abandon();
    Owned().erase(threadId);
    // `held` may hold the last reference; a Mutex's destructor takes no lock.
}

}  // namespace oslayer::kernel

using oslayer::kernel::Mutex;

HANDLE CreateMutex(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCWSTR name) {
    using namespace oslayer::kernel;
    std::shared_ptr<Mutex> mutex;
    bool existed = false;
    if (!name || !*name) {
        mutex = std::make_shared<Mutex>();
    } else {
        bool elsewhere = false;
        mutex = FindOrCreateNamed<Mutex>(name, existed, [&] {
            // Without a usable device root the name is shared in-process only.
            return std::make_shared<Mutex>(HostMutex::Open(name, elsewhere));
        });
        if (!mutex) {
            SetLastError(ERROR_INVALID_HANDLE);  // the name belongs to another kind of object
            return nullptr;
        }
        // `elsewhere` covers a mutex that is new to this process but already open in another one.
        existed = existed || elsewhere;
    }
    // The initial ownership of an existing mutex is not granted.
    if (initialOwner && !existed) {
        DWORD tid = CurrentThreadId();
        // The probe and the acquire must share one hold of WaitLock, or another thread could take
        // the mutex between them.
        ChangeState([&] {
            if (mutex->IsSignalled(tid)) mutex->Acquire(tid);
        });
    }
    HANDLE h = Insert(mutex);
    SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return h;
}

BOOL ReleaseMutex(HANDLE h) {
    using namespace oslayer::kernel;
    auto mutex = LookupAs<Mutex>(h);
    if (!mutex) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    bool released = false;
    DWORD tid = CurrentThreadId();
    // Release needs WaitLock, and the notification that follows lets a blocked waiter take the
    // freed mutex.
    ChangeState([&] { released = mutex->Release(tid); });
    if (!released) {
        SetLastError(ERROR_NOT_OWNER);
        return FALSE;
    }
    return TRUE;
}
