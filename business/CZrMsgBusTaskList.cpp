/*
 * Puts one process-wide CZrBusTaskList behind one mutex, which each public queue operation holds
 * while it touches the list. AppendTask adds a task, a worker takes it with TakeTask or
 * TakeSyncTask, and its Finish removes the key. A taken task stays queued but marked as running,
 * which decides who deletes it: the worker if marked, the module removal if not.
 */
#include "CZrMsgBusTaskList.h"

#include <mutex>
#include <vector>

#include "BizLog.h"
#include "TFactory.h"

int CZrMsgBusTaskList::isCommuicationTaskExc = 0;

namespace {

std::mutex& ListLock() {
    // Never destroyed: a worker may still take its lock while the process ends.
    static std::mutex* const lock = new std::mutex;
    return *lock;
}

}  // namespace

CZrBusTaskList& CZrMsgBusTaskList::List() {
    // Like the mutex, never destroyed, so late calls at process end still find a list.
    static CZrBusTaskList* const list = new CZrBusTaskList;
    return *list;
}

void CZrMsgBusTaskList::InitBusTaskList() {
    ListLock();
    List();
}

namespace {
// Built with the library.
const bool g_listReady = (CZrMsgBusTaskList::InitBusTaskList(), true);
}  // namespace

int CZrMsgBusTaskList::AppendTask(CZrMsgBusBaseTask* task, const std::string& name) {
    // A refused task is not stored, so on 0 it is still the caller's to delete.
    if (!task || task->GetOwner() == 0) return 0;
    std::lock_guard<std::mutex> guard(ListLock());
    return List().Insert(task, name);
}

// Does not mark the task as running, so a module removal may delete it as soon as the lock is
// released. TakeTask is the call that protects it.
CZrMsgBusBaseTask* CZrMsgBusTaskList::GetTask(DWORD owner, DWORD& key) {
    std::lock_guard<std::mutex> guard(ListLock());
    return List().GetMaxPriorityValue(owner, key);
}

CZrMsgBusBaseTask* CZrMsgBusTaskList::GetSyncTask(DWORD owner, DWORD& key) {
    std::lock_guard<std::mutex> guard(ListLock());
    return List().GetMaxPrioritySyncValue(owner, key);
}

int CZrMsgBusTaskList::RemoveTask(DWORD key) {
    std::lock_guard<std::mutex> guard(ListLock());
    return List().RemoveTask(key);
}

int CZrMsgBusTaskList::IsExistedTask(const std::string& name) {
    std::lock_guard<std::mutex> guard(ListLock());
    return List().FindTypeName(name) ? 1 : 0;
}

std::string CZrMsgBusTaskList::GetTypeName(DWORD key) {
    std::lock_guard<std::mutex> guard(ListLock());
    return List().GetTypeNameFormKey(key);
}

int CZrMsgBusTaskList::RemoveTask(const std::string& module) {
    if (module.empty()) return 1;
    // Read before the list lock: the factory has a lock of its own.
    const std::map<std::string, std::string> registered = TFactory<CZrMsgBusBaseTask>::GetDllTaskMap();
    std::vector<CZrMsgBusBaseTask*> removed;
    int result = 1;
    {
        std::lock_guard<std::mutex> guard(ListLock());
        CZrBusTaskList& list = List();
        for (const auto& [name, owner] : registered) {
            // The map leads from task name to registering module, so this keeps only the names of
            // the unloading module.
            if (owner != module || name.empty()) continue;
            for (DWORD key : list.KeysOf(name)) {
                CZrMsgBusBaseTask* task = list.TaskOf(key);
                // Must be read before RemoveTask, which clears the running mark; read afterwards,
                // a running task would look idle and be deleted under its worker.
                bool running = list.IsRunning(key);
                result = list.RemoveTask(key);
                if (result == 0) {
                    biz::LogError(L"CZrMsgBusTaskList::RemoveTask", L"失败！\r\n");
                    continue;
                }
                if (!running) removed.push_back(task);
            }
        }
    }
    // Outside the lock: a task's destructor is module code.
    for (CZrMsgBusBaseTask* task : removed) delete task;
    return result;
}

CZrMsgBusBaseTask* CZrMsgBusTaskList::TakeTask(DWORD owner, DWORD& key, std::string& name) {
    // Choosing and marking happen under one hold of the lock, so a module removal cannot delete
    // the task in between.
    std::lock_guard<std::mutex> guard(ListLock());
    CZrBusTaskList& list = List();
    CZrMsgBusBaseTask* task = list.GetMaxPriorityValue(owner, key);
    if (!task) return nullptr;
    list.SetRunning(key, true);
    name = list.GetTypeNameFormKey(key);
    // Set under the lock that TakeSyncTask checks it under, so no periodic task can be taken
    // between the choice of an ordinary task and this flag.
    isCommuicationTaskExc = 1;
    return task;
}

void CZrMsgBusTaskList::EndCommunicationTask() {
    std::lock_guard<std::mutex> guard(ListLock());
    isCommuicationTaskExc = 0;
}

CZrMsgBusBaseTask* CZrMsgBusTaskList::TakeSyncTask(DWORD owner, DWORD& key) {
    std::lock_guard<std::mutex> guard(ListLock());
    // The periodic task stays queued and null ends the worker's loop; a later signal has to ask
    // again.
    if (isCommuicationTaskExc) return nullptr;
    CZrBusTaskList& list = List();
    CZrMsgBusBaseTask* task = list.GetMaxPrioritySyncValue(owner, key);
    if (task) list.SetRunning(key, true);
    return task;
}
