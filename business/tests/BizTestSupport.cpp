/*
 * Gives tests a window that turns incoming messages into records, copying texts while they are
 * still valid. Proc hands private messages to Take on the thread that created the window, while
 * that thread pumps, so the records need no lock. BizTest::SetUp first probes how the logger posts
 * its lines, since Take frees them or not by that answer, and then sets the clock scale and starts
 * COM.
 */
#include "BizTestSupport.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "CLogger.h"
#include "ZrMessageDef.h"
#include "oslayer/clock.h"
#include "oslayer/com.h"
#include "oslayer/text.h"
#include "testsupport/device_root.h"
#include "testsupport/host_tools.h"

namespace biztest {

namespace fs = std::filesystem;

RecordingFrame::RecordingFrame() {
    WNDCLASS wc{};
    wc.lpfnWndProc = &RecordingFrame::Proc;
    wc.lpszClassName = L"BizRecordingFrame";
    RegisterClass(&wc);
    m_hwnd = CreateWindowEx(0, L"BizRecordingFrame", L"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    // Messages that arrive during CreateWindowEx find no object yet and go to DefWindowProc.
    SetWindowLong(m_hwnd, GWL_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

RecordingFrame::~RecordingFrame() {
    PumpFor(0);  // frees the tips still queued
    DestroyWindow(m_hwnd);
}

LRESULT CALLBACK RecordingFrame::Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<RecordingFrame*>(GetWindowLong(hwnd, GWL_USERDATA));
    if (self && message >= WM_USER) {
        self->Take(message, wParam, lParam);
        return self->sendResult;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

void RecordingFrame::Take(UINT message, WPARAM wParam, LPARAM lParam) {
    Record r{message, wParam, lParam, {}};
    const auto* text = reinterpret_cast<const wchar_t*>(lParam);
    if (message == WM_MODULE_NOTIFY && HIWORD(wParam) == TIP_TAG) {
        // The tip's BSTR is the receiver's.
        if (text) r.text = text;
        SysFreeString(reinterpret_cast<BSTR>(lParam));
    } else if (message == WM_MODULE_NOTIFY && wParam == SCAN_RESULT) {
        if (text) r.text = text;
    } else if (message == WM_WAIT_COMMAND && wParam != WAIT_TASK_START && wParam != WAIT_TASK_END) {
        if (text) r.text = text;
        if (FeedPostsCopies()) SysFreeString(reinterpret_cast<BSTR>(lParam));
    }
    // After a free the recorded lParam is a dead address; the copied text is what tests can read.
    records.push_back(std::move(r));
}

bool RecordingFrame::PumpUntil(const std::function<bool()>& done, int realMs) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(realMs);
    for (;;) {
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
        // Tested after the queue is drained and before the deadline, so a wait of 0 ms still
        // dispatches what is queued, and a condition met on the last pass counts.
        if (done && done()) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        if (oslayer::clock::IsManual()) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        } else {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
        }
    }
}

void RecordingFrame::PumpFor(int realMs) { PumpUntil(nullptr, realMs); }

std::vector<Record> RecordingFrame::Of(UINT message) const {
    std::vector<Record> out;
    for (const Record& r : records)
        if (r.message == message) out.push_back(r);
    return out;
}

std::vector<Record> RecordingFrame::Of(UINT message, WPARAM wParam) const {
    std::vector<Record> out;
    for (const Record& r : records)
        if (r.message == message && r.wParam == wParam) out.push_back(r);
    return out;
}

bool FeedPostsCopies() {
    // The logger is probed once and the answer kept. Two lines are fed to a message-only window
    // with titles off, and the logger's own window and flags are put back before the result is
    // judged: two different addresses mean copies, the same one twice means a reused buffer.
    static const bool copies = [] {
        WNDCLASS wc{};
        wc.lpfnWndProc = DefWindowProc;
        wc.lpszClassName = L"BizFeedProbe";
        RegisterClass(&wc);
        HWND probe = CreateWindowEx(0, L"BizFeedProbe", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
        HWND window = CLogger::nPdaHwnd;
        LONG feeding = InterlockedExchange(&CLogger::nLogReface, 1);
        LONG title = InterlockedExchange(&CLogger::nLogIsTitle, 0);
        CLogger::nPdaHwnd = probe;
        CLogger::GetLogFile()->Write(L"INFO ", L"", L"probe 1");
        CLogger::GetLogFile()->Write(L"INFO ", L"", L"probe 2");
        CLogger::nPdaHwnd = window;
        InterlockedExchange(&CLogger::nLogReface, feeding);
        InterlockedExchange(&CLogger::nLogIsTitle, title);
        std::vector<LPARAM> posted;
        MSG msg;
        while (PeekMessage(&msg, probe, 0, 0, PM_REMOVE))
            if (msg.message == WM_WAIT_COMMAND) posted.push_back(msg.lParam);
        // Its own buffer comes twice; copies are two texts.
        bool result = posted.size() == 2 && posted[0] != posted[1];
        // Buffers that belong to the logger must not be freed here.
        if (result)
            for (LPARAM p : posted) SysFreeString(reinterpret_cast<BSTR>(p));
        DestroyWindow(probe);
        return result;
    }();
    return copies;
}

std::string LogText() {
    CLogger::GetLogFile()->Close();
    return testsupport::RestoredLogs(testsupport::DeviceRoot());
}

size_t Occurrences(const std::string& text, const std::string& part) {
    size_t n = 0;
    // Matches do not overlap: "aa" in "aaaa" is found at 0 and 2, which gives 2. The part must
    // hold text, since an empty one would not move the search on.
    for (size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + part.size())) ++n;
    return n;
}

std::string U8(const std::wstring& text) { return oslayer::text::FromWide(text, CP_UTF8); }

void BizTest::SetUp() {
    FeedPostsCopies();  // before any worker feeds a line
    // At the default scale of 0.01 a virtual second takes 10 real milliseconds.
    oslayer::clock::SetScale(m_scale);
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
}

void BizTest::TearDown() { CoUninitialize(); }

}  // namespace biztest
