// Internal to the kernel area: the files under the device root that share a
// named mutex with the other processes of the root.
#pragma once

#include <memory>
#include <string>

namespace oslayer::kernel {

// "<root>/.oslayer/mutex/<name>.ref" carries a shared lock for every process
// that holds the mutex open, so a creator can tell whether it exists;
// "<name>.own" carries an exclusive lock while a process owns it, with the
// owner's pid inside, so an owner that died shows as abandoned.
class HostMutex {
public:
    // Opens (and joins) the mutex of that name; `existed` tells whether
    // another process held it open. nullptr when the folder is unusable.
    static std::unique_ptr<HostMutex> Open(const std::wstring& name, bool& existed);
    ~HostMutex();
    HostMutex(const HostMutex&) = delete;
    HostMutex& operator=(const HostMutex&) = delete;

    // Takes ownership for this process without blocking; `abandoned` tells
    // whether the last owner ended without releasing.
    bool TryLock(bool& abandoned);
    // `abandon` leaves the owner's pid in place, for the next taker to see.
    void Unlock(bool abandon = false);
    bool Locked() const { return locked_; }

private:
    HostMutex(int refFd, int ownFd) : refFd_(refFd), ownFd_(ownFd) {}
    int refFd_;
    int ownFd_;
    bool locked_ = false;
};

}  // namespace oslayer::kernel
