/*
 * Runs a worker thread around an ordered list of events: close request first, closed second, then
 * those of the derived class. Launch copies the handles into a context that the thread function
 * takes over, so all events must be added before it. The wait reports the lowest signalled index,
 * which puts closing ahead of work.
 */
#include "CBasicThread.h"

#include <memory>

#include "CZrException.h"
#include "CZrList.h"
#include "oslayer/message.h"

namespace {

constexpr const char* kCloseEvent = "Event_CloseThreadHandle";
constexpr const char* kClosedEvent = "Event_ClosedThreadHandle";
constexpr DWORD kWaitMs = 1000;
constexpr const wchar_t* kCreateFailed = L"创建线程失败，请退出程序！";

}  // namespace

// Polls without waiting. A successful wait resets the auto-reset event, so the request would be
// lost to the next check if closing did not remember it.
bool BizThreadContext::CloseRequested() {
    if (closing) return true;
    if (events.size() < 2) return false;
    if (WaitForSingleObject(events[0], 0) == WAIT_OBJECT_0) {
        SetEvent(events[1]);
        closing = true;
    } else if (WaitForSingleObject(events[1], 0) == WAIT_OBJECT_0) {
        closing = true;
    }
    return closing;
}

DWORD BizThreadContext::Wait() {
    DWORD result = WaitForMultipleObjects(static_cast<DWORD>(events.size()), events.data(), FALSE, kWaitMs);
    if (result == WAIT_FAILED && !events.empty()) {
        // A wait that cannot be made must not spin; the close event still ends it.
        if (WaitForSingleObject(events[0], kWaitMs) == WAIT_OBJECT_0) return WAIT_OBJECT_0;
    }
    return result;
}

bool BizThreadContext::Ends(DWORD result) {
    if (result == WAIT_OBJECT_0) {
        SetEvent(events[1]);
        closing = true;
    } else if (result == WAIT_OBJECT_0 + 1) {
        closing = true;
    }
    return closing;
}

CBasicThread::CBasicThread() : m_pEventList(new CZrList) {}

CBasicThread::~CBasicThread() {
    // Never free the events under a running thread.
    Close();
    delete m_pEventList;
}

void CBasicThread::CreateThreadFun(LPTHREAD_START_ROUTINE function, LPVOID param) {
    m_dwThreadId = 1;
    m_hThread = nullptr;
    if (!function) return;
    DWORD id = 0;
    HANDLE thread = CreateThread(nullptr, 0, function, param, 0, &id);
    if (!thread) return;
    m_hThread = thread;
    m_dwThreadId = id;
}

void CBasicThread::InitEvent() {
    AddEvent(kCloseEvent);
    AddEvent(kClosedEvent);
}

void CBasicThread::AddEvent(const char* name) {
    // Auto-reset and initially unsignalled: one wait consumes the signal, and several SetEvent
    // calls before that wait count as one.
    HANDLE event = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    if (!event) throw CZrException(kCreateFailed);
    m_pEventList->Insert(name, event, 0);
}

BizThreadContext* CBasicThread::NewContext(HWND frame) const {
    auto context = std::make_unique<BizThreadContext>();
    context->frame = frame;
    // List position becomes wait index, so the third event added is reported as WAIT_OBJECT_0 + 2.
    for (int i = 0; i < m_pEventList->Size(); ++i) context->events.push_back(m_pEventList->GetValue(i));
    return context.release();
}

void CBasicThread::Launch(LPTHREAD_START_ROUTINE function, HWND frame) {
    BizThreadContext* context = NewContext(frame);
    CreateThreadFun(function, context);
    // No thread took the context over, so it is still owned here.
    if (!m_hThread) {
        delete context;
        throw CZrException(kCreateFailed);
    }
}

void CBasicThread::Start() {
    if (m_hThread) ResumeThread(m_hThread);
}

void CBasicThread::Stop() {}

void CBasicThread::Close() {
    if (!m_hThread) return;
    SetEventHandle(kCloseEvent);
    for (;;) {
        // With one handle, WAIT_OBJECT_0 + 1 means that a sent message is pending, and the loop
        // serves it and waits again; the thread's end gives WAIT_OBJECT_0 and leaves.
        DWORD result = MsgWaitForMultipleObjects(1, &m_hThread, FALSE, INFINITE, QS_SENDMESSAGE);
        if (result != WAIT_OBJECT_0 + 1) break;
        MSG msg;
        PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE);  // serves the sent messages only
    }
    CloseHandle(m_hThread);
    m_hThread = nullptr;
    m_dwThreadId = 1;
}

int CBasicThread::SetEventHandle(const char* name) {
    HANDLE event = m_pEventList->GetValue(name);
    if (!event) return 0;
    SetEvent(event);
    return 1;
}
