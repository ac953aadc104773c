/*
 * Brackets a worker thread's life and its task runs with scope objects, so that COM, the log feed
 * and the task lock are given back on an exception too. The feed is a counter shared through
 * CLogger, and the frame is told by posted messages, so a worker does not wait for the window.
 */
#include "BizThreadSupport.h"

#include "BizLog.h"
#include "CLogger.h"
#include "CZrException.h"
#include "ZrMessageDef.h"
#include "oslayer/com.h"

namespace biz {

ThreadApartment::ThreadApartment() : m_hr(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}

ThreadApartment::~ThreadApartment() {
    if (SUCCEEDED(m_hr)) CoUninitialize();
}

WaitViewFrame::WaitViewFrame(HWND frame) : m_frame(frame) {
    PostMessage(m_frame, WM_WAIT_COMMAND, WAIT_TASK_START, 0);
    // Counted: a task on another worker that ends first must not cut this
    // task's lines off.
    InterlockedIncrement(&CLogger::nLogReface);
    InterlockedExchange(&CLogger::nLogIsTitle, 1);
}

WaitViewFrame::~WaitViewFrame() {
    // Never below 0, whoever else wrote the flag.
    LONG feeding = InterlockedCompareExchange(&CLogger::nLogReface, 0, 0);
    // Retries until no other thread changed the counter in between: 2 becomes 1, and a lost
    // exchange starts again from the value it saw.
    for (;;) {
        LONG next = feeding > 0 ? feeding - 1 : 0;
        LONG seen = InterlockedCompareExchange(&CLogger::nLogReface, next, feeding);
        if (seen == feeding) {
            feeding = next;
            break;
        }
        feeding = seen;
    }
    if (feeding == 0) InterlockedExchange(&CLogger::nLogIsTitle, 0);
    PostMessage(m_frame, WM_WAIT_COMMAND, WAIT_TASK_END, 0);
}

int ExecuteTask(CZrMsgBusBaseTask& task, HWND frame, const wchar_t* module) {
    try {
        return task.Execute(frame);
    } catch (const CZrException& e) {
        LogError(module, L"%s", e.Message());
    } catch (const std::exception& e) {
        LogError(module, L"%S", e.what());
    } catch (...) {
        LogError(module, L"catch(...)");
    }
    return 0;
}

TaskLock::TaskLock() { InitializeCriticalSection(&m_cs); }
void TaskLock::Enter() { EnterCriticalSection(&m_cs); }
void TaskLock::Leave() { LeaveCriticalSection(&m_cs); }

}  // namespace biz
