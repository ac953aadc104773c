/*
 * Turns events and a timer into queued tasks and runs none of them itself. Login, logout and
 * program-update signals queue one fixed task each, the other-event signal empties
 * theBiz.taskNames, and a wait that times out drives the periodic tasks. A successful append hands
 * the task to the queue; a task that is refused or already present is deleted here.
 */
#include "CThreadMessageBus.h"

#include <memory>

#include "BaseUserInfo.h"
#include "BizLog.h"
#include "BizThreadSupport.h"
#include "CZrList.h"
#include "CZrMsgBusTaskList.h"
#include "GlobalBiz.h"
#include "TFactory.h"
#include "WorkerSignals.h"

// Counts timer ticks with a user logged on; it is changed by the worker thread in ThreadTimerFunc.
unsigned CThreadMessageBus::s_nTick = 0;

namespace {

constexpr const char* kLogin = "Event_Login";
constexpr const char* kLogout = "Event_Logout";
constexpr const char* kDownload = "Event_Download";
constexpr const char* kOther = "Event_Other";
constexpr const char* kPrgUpdate = "Event_PrgUpdate";

// Must follow the order in which InitEvent adds the names: the base adds two close events first,
// so login is index 2 and program update index 6.
enum : DWORD {
    kLoginIndex = WAIT_OBJECT_0 + 2,
    kLogoutIndex,
    kDownloadIndex,
    kOtherIndex,
    kPrgUpdateIndex,
};

constexpr unsigned kTickLimit = 10000;

}  // namespace

CThreadMessageBus::CThreadMessageBus(HWND frame) {
    InitEvent();
    Launch(&CThreadMessageBus::ThreadFunc, frame);
}

CThreadMessageBus::~CThreadMessageBus() { Close(); }

void CThreadMessageBus::InitEvent() {
    CBasicThread::InitEvent();
    for (const char* name : {kLogin, kLogout, kDownload, kOther, kPrgUpdate}) AddEvent(name);
}

int CThreadMessageBus::SetLoginEvent() { return SetEventHandle(kLogin); }
int CThreadMessageBus::SetLogoutEvent() { return SetEventHandle(kLogout); }
int CThreadMessageBus::SetDownload() { return SetEventHandle(kDownload); }
int CThreadMessageBus::SetOtherEvent() { return SetEventHandle(kOther); }
int CThreadMessageBus::SetPrgUpdateEvent() { return SetEventHandle(kPrgUpdate); }

DWORD CThreadMessageBus::ThreadFunc(LPVOID param) {
    std::unique_ptr<BizThreadContext> context(static_cast<BizThreadContext*>(param));
    biz::ThreadApartment apartment;
    return context->Run([](DWORD result) {
        switch (result) {
        case kLoginIndex:
            QueueFixedTask("CZrLoginTask", L"CThreadMessageBus::ThreadLoginFunc");
            break;
        case kLogoutIndex:
            QueueFixedTask("CZrLogoutTask", L"CThreadMessageBus::ThreadLogoutFunc");
            break;
        case kPrgUpdateIndex:
            QueueFixedTask("CZrPrgUpdate", L"CThreadMessageBus::ThreadPrgUpdateFunc");
            break;
        case kOtherIndex:
            ThreadOtherEventFunc();
            break;
        // A signalled event starts a new one-second wait, so ticks count quiet intervals and fall
        // behind the clock when events are frequent.
        case WAIT_TIMEOUT:
            ThreadTimerFunc();
            break;
        default:  // "Event_Download" asks for nothing
            break;
        }
    });
}

void CThreadMessageBus::QueueFixedTask(const char* name, const wchar_t* module) {
    CZrMsgBusBaseTask* task = TFactory<CZrMsgBusBaseTask>::CreateInstance(name);
    // The delete below is also reached with a null task, where it does nothing.
    if (task && CZrMsgBusTaskList::AppendTask(task, name)) return;
    delete task;
    biz::LogInfo(module, L"添加任务失败");
}

void CThreadMessageBus::ThreadOtherEventFunc() {
    // Several launches may stand behind one signal.
    std::string name;
    while (theBiz.taskNames.Pop(name)) QueueNamedTask(name);
}

void CThreadMessageBus::QueueNamedTask(const std::string& name) {
    static const wchar_t* const kModule = L"CThreadMessageBus::ThreadOtherEventFunc";
    CZrMsgBusBaseTask* task = TFactory<CZrMsgBusBaseTask>::CreateInstance(name);
    if (!task) return;
    task->SetSyncFlag(0);
    // A second task of the same name is dropped, but the wake is still sent so that one waiting in
    // the queue gets picked up.
    if (CZrMsgBusTaskList::IsExistedTask(name)) {
        biz::LogMarker(kModule, L"存在同步事件正在执行,任务名称:%s", biz::Wide(name).c_str());
        delete task;
        biz::WakeCommunication();
        return;
    }
    if (CZrMsgBusTaskList::AppendTask(task, name)) {
        biz::WakeCommunication();
        return;
    }
    delete task;
    biz::LogMarker(kModule, L"添加任务失败");
}

void CThreadMessageBus::ThreadTimerFunc() {
    static const wchar_t* const kModule = L"CThreadMessageBus::ThreadTimerFunc";
    BaseUserInfo* user = theBiz.pUserInfo;
    // Without a logged-on user the tick stands still, and no periodic task is queued.
    if (!user || !user->IfLogonSuc()) return;
    // Runs from 1 to 10000 and then starts again at 1. It skips 0, at which every period would be
    // due at once.
    s_nTick = s_nTick < kTickLimit ? s_nTick + 1 : 1;
    bool signalled = false;
    for (const auto& [name, period] : TFactory<CZrMsgBusBaseTask>::GetSyncMap()) {
        // A period of 30 is due at ticks 30, 60 and so on. Periods below 1 are skipped, which also
        // keeps 0 out of the modulo.
        if (period < 1 || s_nTick % static_cast<unsigned>(period) != 0) continue;
        CZrMsgBusBaseTask* task = TFactory<CZrMsgBusBaseTask>::CreateSyncInstance(name);
        if (!task) continue;
        task->SetSyncFlag(1);
        if (CZrMsgBusTaskList::IsExistedTask(name)) {
            delete task;
            biz::WakeSyncCommunication();
            continue;
        }
        if (CZrMsgBusTaskList::AppendTask(task, name)) {
            biz::WakeSyncCommunication();
            signalled = true;
        } else {
            delete task;
            biz::LogMarker(kModule, L"添加异步任务失败");
        }
    }
    // A tick that appended nothing still ends with a wake, so the sync side is called at least
    // once per tick.
    if (!signalled) biz::WakeSyncCommunication();
}
