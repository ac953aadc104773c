/*
 * Runs queued ordinary tasks on a worker thread of its own. The task event wakes the loop, which
 * then drains the queue: it takes a task under the task lock, executes and finishes it, deletes it
 * and reports its end. A time-out runs nothing.
 */
#include "CThreadCommunication.h"

#include <memory>
#include <string>

#include "BizLog.h"
#include "CZrList.h"
#include "CZrMsgBusTaskList.h"

namespace {
constexpr const char* kTaskEvent = "Event_HasCommunicationTaskToDispose";
}

CThreadCommunication::CThreadCommunication(HWND frame) {
    InitEvent();
    GetTaskLock();
    Launch(&CThreadCommunication::ThreadFunc, frame);
}

// Joins here; the base destructor's Close then finds no handle and returns.
CThreadCommunication::~CThreadCommunication() { Close(); }

void CThreadCommunication::InitEvent() {
    CBasicThread::InitEvent();
    AddEvent(kTaskEvent);
}

int CThreadCommunication::SetHasTaskToDisposeEvent() { return SetEventHandle(kTaskEvent); }

biz::TaskLock& CThreadCommunication::GetTaskLock() {
    static biz::TaskLock* const lock = new biz::TaskLock;
    return *lock;
}

DWORD CThreadCommunication::ThreadFunc(LPVOID param) {
    std::unique_ptr<BizThreadContext> context(static_cast<BizThreadContext*>(param));
    biz::ThreadApartment apartment;
    return context->Run([&](DWORD result) {
        // Index 2 is the task event, added after the two close events.
        if (result == WAIT_OBJECT_0 + 2) RunQueuedTasks(*context);
    });
}

void CThreadCommunication::RunQueuedTasks(BizThreadContext& context) {
    // Signals that came while a task ran collapse into one: run until the
    // queue has no ordinary task left.
    while (!context.CloseRequested()) {
        // Taken anew in each round, so another thread waiting for the lock can get in between two
        // tasks.
        biz::TaskLockHold hold(GetTaskLock());
        DWORD key = 0;
        std::string name;
        CZrMsgBusBaseTask* task = CZrMsgBusTaskList::TakeTask(kCommunicationOwner, key, name);
        if (!task) return;
        biz::LogDebug(L"CThreadCommunication-执行的任务", L"任务类型：%s 任务主键：%d", biz::Wide(name).c_str(),
                      static_cast<int>(key));
        {
            biz::WaitViewFrame frame(context.frame);
            biz::ExecuteTask(*task, context.frame, L"CThreadCommunication-执行的任务");
            task->Finish(key);
        }
        delete task;
        CZrMsgBusTaskList::EndCommunicationTask();
    }
}
