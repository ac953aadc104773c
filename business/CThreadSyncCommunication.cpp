/*
 * Wakes on one event and then drains the periodic tasks from the shared queue one at a time. The
 * worker takes the task lock, asks CZrMsgBusTaskList for a task, executes it, takes it off the
 * queue and deletes it. The same lock is what the database repair holds to keep this thread idle.
 */
#include "CThreadSyncCommunication.h"

#include <memory>

#include "CZrList.h"
#include "CZrMsgBusTaskList.h"

LONG CThreadSyncCommunication::s_nBusy = 0;

namespace {
constexpr const char* kTaskEvent = "Event_HasCommunicationTaskToDispose";
}

CThreadSyncCommunication::CThreadSyncCommunication(HWND frame) {
    InitEvent();
    GetTaskLock();
    Launch(&CThreadSyncCommunication::ThreadFunc, frame);
}

CThreadSyncCommunication::~CThreadSyncCommunication() { Close(); }

void CThreadSyncCommunication::InitEvent() {
    CBasicThread::InitEvent();
    AddEvent(kTaskEvent);
}

int CThreadSyncCommunication::SetHasTaskToDisposeEvent() { return SetEventHandle(kTaskEvent); }

// Swapping 0 for 0 changes nothing; it is an atomic read of the flag.
int CThreadSyncCommunication::GetBusyFlag() const { return InterlockedCompareExchange(&s_nBusy, 0, 0); }

biz::TaskLock& CThreadSyncCommunication::GetTaskLock() {
    // Never deleted, so a worker still holding it while the process ends does not touch a
    // destroyed lock.
    static biz::TaskLock* const lock = new biz::TaskLock;
    return *lock;
}

DWORD CThreadSyncCommunication::ThreadFunc(LPVOID param) {
    std::unique_ptr<BizThreadContext> context(static_cast<BizThreadContext*>(param));
    biz::ThreadApartment apartment;
    return context->Run([&](DWORD result) {
        if (result == WAIT_OBJECT_0 + 2) RunQueuedTasks(*context);
    });
}

void CThreadSyncCommunication::RunQueuedTasks(BizThreadContext& context) {
    // A periodic task left queued while an ordinary one ran waits for the
    // next signal (the message-bus timer gives one every second).
    while (!context.CloseRequested()) {
        // Taken before the task is chosen and released after each one, so a waiting repair can get
        // in between two tasks.
        biz::TaskLockHold hold(GetTaskLock());
        DWORD key = 0;
        CZrMsgBusBaseTask* task = CZrMsgBusTaskList::TakeSyncTask(kCommunicationOwner, key);
        if (!task) return;
        InterlockedExchange(&s_nBusy, 1);
        biz::ExecuteTask(*task, context.frame, L"CThreadSyncCommunication");
        // Off the queue before the delete, or the queue would keep a dangling pointer. If a module
        // removal already took the key off, this returns 0 and the delete below is still due.
        task->Finish(key);
        delete task;
        InterlockedExchange(&s_nBusy, 0);
    }
}
