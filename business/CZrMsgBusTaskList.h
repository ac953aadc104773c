// The process-wide task queue under its lock. Workers take a task, run it
// and Finish it; a module that unloads takes its queued tasks off.
#pragma once

#include <windows.h>

#include <string>

#include "CZrBusTaskList.h"
#include "CZrMsgBusBaseTask.h"

class CZrMsgBusTaskList {
public:
    static void InitBusTaskList();
    // 0 for a null task or one of owner 0; else queued, 1.
    static int AppendTask(CZrMsgBusBaseTask* task, const std::string& name);
    // The next ordinary (resp. periodic) task of the owner; it stays queued.
    static CZrMsgBusBaseTask* GetTask(DWORD owner, DWORD& key);
    static CZrMsgBusBaseTask* GetSyncTask(DWORD owner, DWORD& key);
    // Takes the key's task off the queue; 0 when it is not queued.
    static int RemoveTask(DWORD key);
    // 1 when a task of that name is queued (or running).
    static int IsExistedTask(const std::string& name);
    static std::string GetTypeName(DWORD key);
    // Takes off and deletes every queued task of the names the module
    // registered; a running one stays its worker's to delete. The last
    // removal's result, 1 when nothing matched.
    static int RemoveTask(const std::string& module);

    // For the communication thread: the next ordinary task, marked as
    // running and as the ordinary task in progress (isCommuicationTaskExc).
    static CZrMsgBusBaseTask* TakeTask(DWORD owner, DWORD& key, std::string& name);
    // Clears isCommuicationTaskExc once the ordinary task is gone.
    static void EndCommunicationTask();
    // For the periodic thread: the next periodic task, marked as running;
    // null while an ordinary task runs.
    static CZrMsgBusBaseTask* TakeSyncTask(DWORD owner, DWORD& key);

    // 1 while the communication thread runs an ordinary task.
    static int isCommuicationTaskExc;

private:
    static CZrBusTaskList& List();
};
