// How one worker wakes another through theBiz: the thread pointers are read
// under a lock that CBizManage also takes to put a thread in or take it out,
// so a wake never reaches a thread that is being destroyed.
#pragma once

#include <mutex>

namespace biz {

std::mutex& ThreadPointerLock();

void WakeCommunication();
void WakeSyncCommunication();

template <class T>
void StoreThread(T*& slot, T* thread) {
    std::lock_guard<std::mutex> guard(ThreadPointerLock());
    slot = thread;
}

template <class T>
T* TakeThread(T*& slot) {
    std::lock_guard<std::mutex> guard(ThreadPointerLock());
    T* thread = slot;
    slot = nullptr;
    return thread;
}

}  // namespace biz
