// Pieces the worker threads share: COM for the thread's life, the
// wait-view framing and log feed around a task, and a task run that keeps
// a task's exception from ending its thread.
#pragma once

#include <windows.h>

#include "CZrMsgBusBaseTask.h"

namespace biz {

// Every worker may open the business database, which needs COM.
class ThreadApartment {
public:
    ThreadApartment();
    ~ThreadApartment();
    ThreadApartment(const ThreadApartment&) = delete;
    ThreadApartment& operator=(const ThreadApartment&) = delete;

private:
    HRESULT m_hr;
};

// WM_WAIT_COMMAND 5 and the log feed on, for the length of a task; then
// the feed off and WM_WAIT_COMMAND 0.
class WaitViewFrame {
public:
    explicit WaitViewFrame(HWND frame);
    ~WaitViewFrame();
    WaitViewFrame(const WaitViewFrame&) = delete;
    WaitViewFrame& operator=(const WaitViewFrame&) = delete;

private:
    HWND m_frame;
};

// The task's Execute; a CZrException or any other exception is logged and
// ends only the task.
int ExecuteTask(CZrMsgBusBaseTask& task, HWND frame, const wchar_t* module);

// A recursive lock held around whole task runs, never destroyed.
class TaskLock {
public:
    TaskLock();
    void Enter();
    void Leave();

private:
    CRITICAL_SECTION m_cs;
};

class TaskLockHold {
public:
    explicit TaskLockHold(TaskLock& lock) : m_lock(lock) { m_lock.Enter(); }
    ~TaskLockHold() { m_lock.Leave(); }
    TaskLockHold(const TaskLockHold&) = delete;
    TaskLockHold& operator=(const TaskLockHold&) = delete;

private:
    TaskLock& m_lock;
};

}  // namespace biz
