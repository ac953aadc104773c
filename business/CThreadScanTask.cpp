/*
 * A wait loop on its own thread turns each firing of the scan event into one scanner task, built
 * on the stack and run at once, so it never enters the shared task queue.
 */
#include "CThreadScanTask.h"

#include <memory>

#include "BizThreadSupport.h"
#include "CZrList.h"
#include "CZrScannerTask.h"

namespace {
constexpr const char* kScanEvent = "Event_Scanner";
}

CThreadScanTask::CThreadScanTask(HWND frame) {
    InitEvent();
    Launch(&CThreadScanTask::ThreadFunc, frame);
}

CThreadScanTask::~CThreadScanTask() { Close(); }

void CThreadScanTask::InitEvent() {
    CBasicThread::InitEvent();
    AddEvent(kScanEvent);
}

int CThreadScanTask::SetScanEvent() { return SetEventHandle(kScanEvent); }

DWORD CThreadScanTask::ThreadFunc(LPVOID param) {
    std::unique_ptr<BizThreadContext> context(static_cast<BizThreadContext*>(param));
    biz::ThreadApartment apartment;
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST);
    return context->Run([&](DWORD result) {
        // Index 2 is the event added after the base class's own, so the order in InitEvent fixes
        // this number.
        if (result != WAIT_OBJECT_0 + 2) return;
        // Straight from the event: no list, no wait view.
        CZrScannerTask task(kCommunicationOwner);
        biz::ExecuteTask(task, context->frame, L"CThreadScanTask");
    });
}
