// The queue of tasks: each queued task under a key from one process-wide
// counter, indexed by priority, with the name it was created under. Not
// locked itself; CZrMsgBusTaskList guards the one process-wide queue.
#pragma once

#include <windows.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "CZrMsgBusBaseTask.h"

class CZrBusTaskList {
public:
    CZrBusTaskList() = default;
    CZrBusTaskList(const CZrBusTaskList& other) = default;
    CZrBusTaskList& operator=(const CZrBusTaskList& other) = default;
    ~CZrBusTaskList() = default;

    // Queues the task under the next key; 1.
    int Insert(CZrMsgBusBaseTask* task, const std::string& name);
    // The task with the lowest priority value, then the oldest key, among
    // those of `owner` with the periodic flag 0 (resp. 1); null when none.
    // The task stays queued.
    CZrMsgBusBaseTask* GetMaxPriorityValue(DWORD owner, DWORD& key);
    CZrMsgBusBaseTask* GetMaxPrioritySyncValue(DWORD owner, DWORD& key);
    // Takes the key's task off the queue (not deleting it); 0 when absent.
    int RemoveTask(DWORD key);
    // Takes every queued task of the name off the queue; the last result,
    // 1 when none was queued.
    int RemoveTask(const std::string& name);
    bool FindTypeName(const std::string& name) const;
    std::string GetTypeNameFormKey(DWORD key) const;

    // Keys of the queued tasks of the name, oldest first.
    std::vector<DWORD> KeysOf(const std::string& name) const;
    CZrMsgBusBaseTask* TaskOf(DWORD key) const;
    // A running task is deleted by its worker, never by a removal.
    void SetRunning(DWORD key, bool running);
    bool IsRunning(DWORD key) const;

private:
    CZrMsgBusBaseTask* Select(DWORD owner, unsigned char sync, DWORD& key);

    static DWORD s_dwLastKey;

    std::map<DWORD, CZrMsgBusBaseTask*> m_tasks;
    std::multimap<int, DWORD> m_priorities;
    std::map<DWORD, std::string> m_typeNames;
    std::set<DWORD> m_running;
};
