/*
 * One high-priority thread waits on the touch, repair, Bluetooth and power events. Power notices
 * and time-outs both refresh the battery and signal icons, and time-outs also drive the
 * low-battery warnings. Repair and Bluetooth search run directly on this thread without the task
 * queue, so the icons stand still until they end.
 */
#include "CThreadTouch.h"

#include <memory>

#include "BizLog.h"
#include "BizThreadSupport.h"
#include "CZrDateTime.h"
#include "CZrElectrical.h"
#include "CZrList.h"
#include "CZrRepairDbTask.h"
#include "CZrSystemGetBlueTListTask.h"

namespace {

constexpr const char* kTouchTaskEvent = "Event_HasTouchTaskToDispose";
constexpr const char* kRepairEvent = "Event_RepairDB";
constexpr const char* kBlueEvent = "Event_Blue";
constexpr const char* kPowerEvent = "Event_PowerChange";
// CZrList closes a value of this type as a message queue.
constexpr int kMsgQueueType = 1;

// Positions in the wait list: these must follow the order in which InitEvent adds the events,
// after the base class's two. The power queue comes last, so leaving it out shifts no other index.
enum : DWORD {
    kTouchTaskIndex = WAIT_OBJECT_0 + 2,
    kRepairIndex,
    kBlueIndex,
    kPowerIndex,
};

constexpr unsigned kCountLimit = 6000;

}  // namespace

CThreadTouch::CThreadTouch(HWND frame) {
    InitEvent();
    Launch(&CThreadTouch::ThreadFunc, frame);
}

CThreadTouch::~CThreadTouch() {
    Close();
    CZrElectrical::ClosePowerMsgQueue();
}

void CThreadTouch::InitEvent() {
    CBasicThread::InitEvent();
    AddEvent(kTouchTaskEvent);
    AddEvent(kRepairEvent);
    AddEvent(kBlueEvent);
    // Without a queue the thread still runs on its time-outs.
    if (HANDLE queue = CZrElectrical::SetPowerMsgQueue()) m_pEventList->Insert(kPowerEvent, queue, kMsgQueueType);
}

int CThreadTouch::SetRepairDbEvent() { return SetEventHandle(kRepairEvent); }
int CThreadTouch::SetBlueEvent() { return SetEventHandle(kBlueEvent); }
int CThreadTouch::SetHasTaskToDisposeEvent() { return SetEventHandle(kTouchTaskEvent); }

DWORD CThreadTouch::ThreadFunc(LPVOID param) {
    std::unique_ptr<BizThreadContext> context(static_cast<BizThreadContext*>(param));
    biz::ThreadApartment apartment;
    HWND frame = context->frame;
    // The field is static, so it may still hold the time of an earlier thread; deleting null on
    // the first run does nothing.
    delete m_LastTime;
    m_LastTime = CZrDateTime::GetNowTime();
    // Both checks run before the first wait, so the frame gets its first readings without waiting
    // for a notice or a time-out.
    CheckPowerAtStart(frame);
    ThreadCheckNetStatus(frame);
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST);

    unsigned count = 0;
    return context->Run([&](DWORD result) {
        switch (result) {
        case kRepairIndex:
            RunRepair(frame);
            return;
        case kBlueIndex:
            RunBluetoothSearch(frame);
            return;
        case kPowerIndex:
        case WAIT_TIMEOUT:
            break;
        default:  // "Event_HasTouchTaskToDispose" asks for nothing
            return;
        }
        // Runs 1 ... 6000, then again from 1: 5999 gives 6000, 6000 gives 1. It never passes 0,
        // which every warning interval would divide.
        count = count < kCountLimit ? count + 1 : 1;
        ThreadCheckPower(frame);
        ThreadCheckNetStatus(frame);
        if (result == WAIT_TIMEOUT) PostPowerWarnings(frame, count);
    });
}

void CThreadTouch::RunRepair(HWND frame) {
    biz::WaitViewFrame wait(frame);
    // Execute takes the task locks of both communication threads, so this call first waits for
    // their running tasks to end. The wait view is declared earlier and therefore outlives the
    // task.
    CZrRepairDbTask task(kCommunicationOwner);
    Sleep(100);
    biz::LogInfo(L"修复数据库", L"修复数据");
    Sleep(100);
    biz::ExecuteTask(task, frame, L"修复数据库");
}

void CThreadTouch::RunBluetoothSearch(HWND frame) {
    biz::WaitViewFrame wait(frame);
    CZrSystemGetBlueTListTask task(kCommunicationOwner);
    biz::ExecuteTask(task, frame, L"蓝牙搜索");
}
