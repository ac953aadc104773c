// The message-bus thread: turns the views' requests into queued tasks and
// wakes the communication thread; once a second, while a user is logged
// on, queues the periodic tasks that are due and wakes the periodic thread.
#pragma once

#include <string>

#include "CBasicThread.h"

class CThreadMessageBus : public CBasicThread {
public:
    explicit CThreadMessageBus(HWND frame);
    ~CThreadMessageBus();

    void InitEvent();
    int SetLoginEvent();
    int SetLogoutEvent();
    int SetDownload();
    // Queues the tasks named in theBiz.taskNames.
    int SetOtherEvent();
    int SetPrgUpdateEvent();

private:
    static DWORD ThreadFunc(LPVOID param);
    static void QueueFixedTask(const char* name, const wchar_t* module);
    static void ThreadOtherEventFunc();
    static void QueueNamedTask(const std::string& name);
    static void ThreadTimerFunc();

    // Runs 1 ... 10000, then again from 1.
    static unsigned s_nTick;
};
