/*
 * Wakes the two communication workers through theBiz, holding one lock from the null check to the
 * signal so the pointer cannot be cleared in between; with no thread stored, a wake does nothing.
 */
#include "WorkerSignals.h"

#include "CThreadCommunication.h"
#include "CThreadSyncCommunication.h"
#include "GlobalBiz.h"

namespace biz {

std::mutex& ThreadPointerLock() {
    static std::mutex* const lock = new std::mutex;
    return *lock;
}

void WakeCommunication() {
    std::lock_guard<std::mutex> guard(ThreadPointerLock());
    if (theBiz.pThreadCommunication) theBiz.pThreadCommunication->SetHasTaskToDisposeEvent();
}

void WakeSyncCommunication() {
    std::lock_guard<std::mutex> guard(ThreadPointerLock());
    if (theBiz.pThreadSyncCommunication) theBiz.pThreadSyncCommunication->SetHasTaskToDisposeEvent();
}

}  // namespace biz
