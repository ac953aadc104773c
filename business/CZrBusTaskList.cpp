/*
 * Keeps the queued tasks in several containers joined by one key: the task pointers, the priority
 * order, the creation names and the set of running keys. Insert fills the first three and
 * RemoveTask clears a key from all four, so they stay in step. The queue never deletes a task;
 * whoever takes one off must see to that.
 */
#include "CZrBusTaskList.h"

#include "BizLog.h"

DWORD CZrBusTaskList::s_dwLastKey = 0;

int CZrBusTaskList::Insert(CZrMsgBusBaseTask* task, const std::string& name) {
    // Counts up before use, so the first key is 1 and 0 is left to mean "no key" in
    // CZrMsgBusBaseTask::Finish.
    DWORD key = ++s_dwLastKey;
    m_tasks[key] = task;
    // Equal priorities keep their insertion order, so keys ascend in them.
    m_priorities.emplace(static_cast<int>(task->GetPriority()), key);
    m_typeNames[key] = name;
    return 1;
}

CZrMsgBusBaseTask* CZrBusTaskList::Select(DWORD owner, unsigned char sync, DWORD& key) {
    // The multimap runs from the lowest priority value up, so the first task that fits is the
    // answer. With priorities 0, 0, 1 under keys 4, 7, 5 the order tried is 4, 7, 5. The key is
    // written only on a match.
    for (const auto& [priority, k] : m_priorities) {
        auto it = m_tasks.find(k);
        if (it == m_tasks.end()) continue;
        CZrMsgBusBaseTask* task = it->second;
        if (task->GetOwner() != owner || task->GetSyncFlag() != sync) continue;
        key = k;
        return task;
    }
    return nullptr;
}

CZrMsgBusBaseTask* CZrBusTaskList::GetMaxPriorityValue(DWORD owner, DWORD& key) { return Select(owner, 0, key); }

CZrMsgBusBaseTask* CZrBusTaskList::GetMaxPrioritySyncValue(DWORD owner, DWORD& key) {
    return Select(owner, 1, key);
}

int CZrBusTaskList::RemoveTask(DWORD key) {
    auto task = m_tasks.find(key);
    if (task == m_tasks.end()) return 0;
    // The index is ordered by priority, so the key has to be searched for. Erasing by priority
    // instead would drop every task that shares it.
    for (auto it = m_priorities.begin(); it != m_priorities.end(); ++it) {
        if (it->second == key) {
            m_priorities.erase(it);
            break;
        }
    }
    m_typeNames.erase(key);
    m_tasks.erase(task);
    m_running.erase(key);
    return 1;
}

int CZrBusTaskList::RemoveTask(const std::string& name) {
    int result = 1;
    // KeysOf returns a separate list, so removing entries does not disturb this loop.
    for (DWORD key : KeysOf(name)) {
        result = RemoveTask(key);
        if (result == 0) {
            biz::LogError(L"CZrBusTaskList::RemoveTask", L"失败！\r\n");
            break;
        }
    }
    return result;
}

bool CZrBusTaskList::FindTypeName(const std::string& name) const {
    for (const auto& entry : m_typeNames)
        if (entry.second == name) return true;
    return false;
}

std::string CZrBusTaskList::GetTypeNameFormKey(DWORD key) const {
    auto it = m_typeNames.find(key);
    return it == m_typeNames.end() ? std::string() : it->second;
}

std::vector<DWORD> CZrBusTaskList::KeysOf(const std::string& name) const {
    std::vector<DWORD> keys;
    // The map is ordered by key, which yields the oldest task first.
    for (const auto& [key, n] : m_typeNames)
        if (n == name) keys.push_back(key);
    return keys;
}

CZrMsgBusBaseTask* CZrBusTaskList::TaskOf(DWORD key) const {
    auto it = m_tasks.find(key);
    return it == m_tasks.end() ? nullptr : it->second;
}

void CZrBusTaskList::SetRunning(DWORD key, bool running) {
    // Only a queued key can be marked, so no mark is left behind for a task already taken off.
    if (running && m_tasks.count(key)) m_running.insert(key);
    else m_running.erase(key);
}

bool CZrBusTaskList::IsRunning(DWORD key) const { return m_running.count(key) != 0; }
