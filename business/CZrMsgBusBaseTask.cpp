/*
 * Holds what the queue selects a task by (owner, priority and periodic flag) and lets a finished
 * task take itself off the queue.
 */
#include "CZrMsgBusBaseTask.h"

#include "CZrMsgBusTaskList.h"

CZrMsgBusBaseTask::CZrMsgBusBaseTask(DWORD owner, ZrThreadTaskPriority priority)
    : m_nPriority(priority), m_dwOwner(owner), m_bSync(0) {}

CZrMsgBusBaseTask::CZrMsgBusBaseTask() : m_bSync(0) {}

// Copies the three settings only; the copy is not queued.
CZrMsgBusBaseTask::CZrMsgBusBaseTask(const CZrMsgBusBaseTask& other)
    : m_nPriority(other.m_nPriority), m_dwOwner(other.m_dwOwner), m_bSync(other.m_bSync) {}

CZrMsgBusBaseTask& CZrMsgBusBaseTask::operator=(const CZrMsgBusBaseTask& other) {
    m_nPriority = other.m_nPriority;
    m_dwOwner = other.m_dwOwner;
    m_bSync = other.m_bSync;
    return *this;
}

CZrMsgBusBaseTask::~CZrMsgBusBaseTask() = default;

int CZrMsgBusBaseTask::Finish(DWORD key) {
    if (key == 0) return 1;
    // Only unlinks the task; deleting it stays with the worker.
    return CZrMsgBusTaskList::RemoveTask(key);
}
