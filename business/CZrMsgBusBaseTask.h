// Base of every background task: the worker that may run it, its priority
// and whether it is a periodic task. Tasks are created by name through the
// factory and deleted through this base by the worker that ran them.
#pragma once

#include <windows.h>

// Smaller values are taken first; every task of the system uses 0.
enum ZrThreadTaskPriority : int {
    ZrTaskPriorityNormal = 0,
};

// Owner of the tasks that the communication threads run.
inline constexpr DWORD kCommunicationOwner = 3;

class CZrMsgBusBaseTask {
public:
    CZrMsgBusBaseTask(DWORD owner, ZrThreadTaskPriority priority);
    // Owner and priority are the derived class's to set.
    CZrMsgBusBaseTask();
    CZrMsgBusBaseTask(const CZrMsgBusBaseTask& other);
    CZrMsgBusBaseTask& operator=(const CZrMsgBusBaseTask& other);

    // Does the work; the frame window receives the task's messages.
    virtual int Execute(HWND frame) = 0;
    // Takes the task off the list (key 0: nothing); derived tasks keep it.
    virtual int Finish(DWORD key);
    // Tasks of the modules own strings and records.
    virtual ~CZrMsgBusBaseTask();

    DWORD GetOwner() const { return m_dwOwner; }
    ZrThreadTaskPriority GetPriority() const { return m_nPriority; }
    // 1 for a periodic task, 0 for an ordinary one.
    unsigned char GetSyncFlag() const { return m_bSync; }
    void SetSyncFlag(unsigned char sync) { m_bSync = sync; }

protected:
    ZrThreadTaskPriority m_nPriority = ZrTaskPriorityNormal;
    DWORD m_dwOwner = 0;
    unsigned char m_bSync = 0;
};
