// The periodic thread: runs the queued periodic tasks of owner 3 while no
// ordinary task runs.
#pragma once

#include "BizThreadSupport.h"
#include "CBasicThread.h"

class CThreadSyncCommunication : public CBasicThread {
public:
    explicit CThreadSyncCommunication(HWND frame);
    ~CThreadSyncCommunication();

    void InitEvent();
    int SetHasTaskToDisposeEvent();
    // 1 while a periodic task runs.
    int GetBusyFlag() const;

    // Held around a whole periodic task run.
    static biz::TaskLock& GetTaskLock();

private:
    static DWORD ThreadFunc(LPVOID param);
    static void RunQueuedTasks(BizThreadContext& context);

    static LONG s_nBusy;
};
