// The communication thread: runs the queued ordinary tasks of owner 3, one
// at a time, when it is told there is work.
#pragma once

#include "BizThreadSupport.h"
#include "CBasicThread.h"

class CThreadCommunication : public CBasicThread {
public:
    explicit CThreadCommunication(HWND frame);
    ~CThreadCommunication();

    void InitEvent();
    int SetHasTaskToDisposeEvent();

    // Held around a whole ordinary task run.
    static biz::TaskLock& GetTaskLock();

private:
    static DWORD ThreadFunc(LPVOID param);
    static void RunQueuedTasks(BizThreadContext& context);
};
