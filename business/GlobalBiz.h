// The process-wide shared state of Business: the five worker threads, the
// current user, the Bluetooth search result, the task names waiting for the
// message-bus thread and the edit window that last lost the focus.
#pragma once

#include <windows.h>

#include <string>

#include "BaseUserInfo.h"
#include "CThreadCommunication.h"
#include "CThreadMessageBus.h"
#include "CThreadScanTask.h"
#include "CThreadSyncCommunication.h"
#include "CThreadTouch.h"
#include "CZrTaskNameQueue.h"

struct GlobalBiz {
    // Written only while CBizManage creates or destroys the threads.
    CThreadTouch* pThreadTouch = nullptr;
    CThreadMessageBus* pThreadMessageBus = nullptr;
    CThreadCommunication* pThreadCommunication = nullptr;
    CThreadSyncCommunication* pThreadSyncCommunication = nullptr;
    CThreadScanTask* pThreadScanTask = nullptr;
    // Created and deleted by CBizManage; filled at login, cleared at logout.
    BaseUserInfo* pUserInfo = nullptr;
    // The last search's listing, written by the touch thread before it
    // sends the count to the frame.
    std::wstring strBlueTList;
    // Start a task by name: taskNames.Push(name), then SetOtherEvent on
    // pThreadMessageBus.
    CZrTaskNameQueue taskNames;
    HWND hLastEdit = nullptr;
};

// Never destroyed: a worker may still read it while the process ends.
extern GlobalBiz& theBiz;
