// Counting semaphores, named inside the process.
#include "kernel/handle_table.h"
#include "kernel/named_objects.h"

namespace oslayer::kernel {
namespace {

// Counting semaphores as kernel objects: CreateSemaphore makes an unnamed one, or finds or makes a
// named one, and returns a handle, and ReleaseSemaphore raises the count again. Acquire takes one
// unit without looking at the count, so it may run only when IsSignalled was true under the same
// hold of the lock. The checks at creation and release keep the count from passing the maximum.
class Semaphore : public KernelObject {
public:
    Semaphore(LONG initial, LONG maximum) : count_(initial), maximum_(maximum) {}

    bool IsSignalled(DWORD) const override { return count_ > 0; }
    void Acquire(DWORD) override { --count_; }
    bool Waitable() const override { return true; }
    const char* Kind() const override { return "semaphore"; }

    // Guarded by WaitLock.
    LONG count_;
    LONG maximum_;
};

}  // namespace
}  // namespace oslayer::kernel

using oslayer::kernel::Semaphore;

HANDLE CreateSemaphore(LPSECURITY_ATTRIBUTES, LONG initialCount, LONG maximumCount, LPCWSTR name) {
    if (maximumCount <= 0 || initialCount < 0 || initialCount > maximumCount) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto make = [&] { return std::make_shared<Semaphore>(initialCount, maximumCount); };
    if (!name || !*name) {
        SetLastError(ERROR_SUCCESS);
        return oslayer::kernel::Insert(make());
    }
    bool existed = false;
    auto semaphore = oslayer::kernel::FindOrCreateNamed<Semaphore>(name, existed, make);
    if (!semaphore) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    HANDLE h = oslayer::kernel::Insert(semaphore);
    // Set after Insert, so the caller reads this value whatever Insert did to the last error.
    SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return h;
}

BOOL ReleaseSemaphore(HANDLE h, LONG releaseCount, LPLONG previousCount) {
    auto semaphore = oslayer::kernel::LookupAs<Semaphore>(h);
    if (!semaphore) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (releaseCount <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    bool ok = false;
    oslayer::kernel::ChangeState([&] {
        // Both operands on the right are positive, so the subtraction cannot overflow as count_ +
        // releaseCount could. With maximum 3 and count 3, releasing 1 gives 3 > 2, and neither the
        // count nor *previousCount is touched.
        if (semaphore->count_ > semaphore->maximum_ - releaseCount) return;
        if (previousCount) *previousCount = semaphore->count_;
        semaphore->count_ += releaseCount;
        ok = true;
    });
    if (!ok) {
        SetLastError(ERROR_TOO_MANY_POSTS);
        return FALSE;
    }
    return TRUE;
}
