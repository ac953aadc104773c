/*
 * Brings the worker threads and the current-user record up and down and hands the frame window to
 * the libraries. The record is created before the threads and deleted after they are joined,
 * because the message-bus thread reads it. Shutdown then stops the scanner and the device and
 * posts the exit notice to the frame.
 */
#include "CBizManage.h"

#include "BaseUserInfo.h"
#include "BizLog.h"
#include "CDbLink.h"
#include "CHardware.h"
#include "CLogger.h"
#include "CNetService.h"
#include "CThreadCommunication.h"
#include "CThreadMessageBus.h"
#include "CThreadScanTask.h"
#include "CThreadSyncCommunication.h"
#include "CThreadTouch.h"
#include "CZrScanner.h"
#include "GlobalBiz.h"
#include "WorkerSignals.h"
#include "ZrMessageDef.h"

namespace {

constexpr const wchar_t* kExitModule = L"退出程序";

template <class T>
void StopOne(T*& slot) {
    // The local copy is still needed for the delete once the slot has been emptied. An empty slot
    // is skipped.
    T* thread = slot;
    if (!thread) return;
    thread->Close();
    // Out of theBiz before it goes, so no wake reaches a freed thread.
    biz::TakeThread(slot);
    delete thread;
}

}  // namespace

void CBizManage::InitModuleBiz(HWND frame) {
    // Kept open for the life of the process.
    HANDLE once = CreateMutex(nullptr, TRUE, L"pdabiz");
    // CreateMutex returns a handle even when the name exists, so the last error tells the cases
    // apart and must be read before another call can change it.
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        if (once) CloseHandle(once);
        return;
    }
    StartThread(frame);
    CLogger::nPdaHwnd = frame;
    InterlockedExchange(&CLogger::nLogLevel, 0);
    InterlockedExchange(&CLogger::nLogPeriod, 8);
    CLogger::ClearLogFile(nullptr);
    CNetService::InitHwnd(frame);
    CDbLink::InitHwnd(frame);
    CHardware::InitHwnd(frame);
}

void CBizManage::StartThread(HWND frame) {
    // Before the threads: the message-bus timer reads it.
    if (!theBiz.pUserInfo) theBiz.pUserInfo = new BaseUserInfo;
    biz::StoreThread(theBiz.pThreadSyncCommunication, new CThreadSyncCommunication(frame));
    biz::StoreThread(theBiz.pThreadCommunication, new CThreadCommunication(frame));
    biz::StoreThread(theBiz.pThreadMessageBus, new CThreadMessageBus(frame));
    biz::StoreThread(theBiz.pThreadTouch, new CThreadTouch(frame));
    biz::StoreThread(theBiz.pThreadScanTask, new CThreadScanTask(frame));
}

void CBizManage::StopThread() {
    StopOne(theBiz.pThreadSyncCommunication);
    StopOne(theBiz.pThreadCommunication);
    StopOne(theBiz.pThreadMessageBus);
    StopOne(theBiz.pThreadTouch);
    StopOne(theBiz.pThreadScanTask);
    delete theBiz.pUserInfo;
    theBiz.pUserInfo = nullptr;
}

void CBizManage::UninitModuleBiz() {
    HANDLE once = CreateMutex(nullptr, TRUE, L"unpdabiz");
    // The first call leaves its handle open, which keeps the name alive, so a later call finds it
    // and skips the thread stop.
    bool first = GetLastError() != ERROR_ALREADY_EXISTS;
    if (!first && once) CloseHandle(once);
    if (first) {
        biz::LogInfo(kExitModule, L"开始关闭后台线程");
        StopThread();
    }
    biz::LogInfo(kExitModule, L"开始关闭反初始化设备");
    CZrScanner::StopEngine();
    CHardware::EndZRDevice();
    biz::LogInfo(kExitModule, L"开始关闭主进程");
    PostMessage(CHardware::m_hPostWnd, WM_MODULE_NOTIFY, FRAME_EXIT_PROGRAM,
                reinterpret_cast<LPARAM>(CHardware::GetDllHinstance()));
}
