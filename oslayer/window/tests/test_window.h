// A window class for the tests: each window runs the handler passed as its
// creation parameter, so a test writes its window procedure as a lambda.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "kernel/handle_table.h"

#include "oslayer/clock.h"
#include "oslayer/devicesim.h"
#include "oslayer/kernel.h"
#include "oslayer/message.h"
#include "oslayer/user.h"

namespace testwin {

using Handler = std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)>;

inline LRESULT HandlerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Handler* handler;
    if (msg == WM_NCCREATE) {
        handler = static_cast<Handler*>(reinterpret_cast<CREATESTRUCT*>(lParam)->lpCreateParams);
        SetWindowLong(hwnd, GWL_USERDATA, reinterpret_cast<LONG_PTR>(handler));
    } else {
        handler = reinterpret_cast<Handler*>(GetWindowLong(hwnd, GWL_USERDATA));
    }
    if (handler && *handler) return (*handler)(hwnd, msg, wParam, lParam);
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

constexpr const wchar_t* kClass = L"TestWindow";
constexpr int kExtraBytes = 16;

inline void RegisterTestClass() {
    static const bool done = [] {
        WNDCLASS wc{};
        wc.lpfnWndProc = HandlerProc;
        wc.cbWndExtra = kExtraBytes;
        wc.lpszClassName = kClass;
        return RegisterClass(&wc) != 0;
    }();
    (void)done;
}

// `handler` must outlive the window.
inline HWND Make(Handler* handler = nullptr, HWND parent = nullptr, DWORD style = 0, const wchar_t* text = L"") {
    RegisterTestClass();
    return CreateWindowEx(0, kClass, text, style, 0, 0, 10, 10, parent, nullptr, nullptr, handler);
}

// Removes every message waiting for the calling thread. WM_PAINT stays until
// the window is painted, so it is dispatched.
inline void Drain() {
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_PAINT) DispatchMessage(&msg);
    }
}

// Messages seen by windows, in order, from any thread.
class Log {
public:
    void Add(HWND hwnd, UINT msg) {
        std::lock_guard<std::mutex> lock(m_);
        entries_.emplace_back(hwnd, msg);
    }
    std::vector<std::pair<HWND, UINT>> Entries() {
        std::lock_guard<std::mutex> lock(m_);
        return entries_;
    }
    std::vector<UINT> Messages() {
        std::vector<UINT> out;
        for (auto& e : Entries()) out.push_back(e.second);
        return out;
    }

private:
    std::mutex m_;
    std::vector<std::pair<HWND, UINT>> entries_;
};

// Returns once more threads are blocked in a wait than `before` (take it
// before starting the thread that is to block).
inline void WaitUntilBlocked(size_t before) {
    while (oslayer::kernel::BlockedWaits() <= before) std::this_thread::yield();
}

// What to count blocked waits from before starting threads that are to
// block: the first window brings up the simulated devices, whose clock
// thread waits too, so it is brought up and left waiting first.
inline size_t BlockedWaitsBeforeThreads() {
    oslayer::devicesim::Boot();
    while (oslayer::kernel::BlockedWaits() == 0) std::this_thread::yield();
    return oslayer::kernel::BlockedWaits();
}

// Manual virtual clock for the duration of a test.
struct ManualClock {
    ManualClock() { oslayer::clock::SetManual(true); }
    ~ManualClock() { oslayer::clock::SetManual(false); }
};

// A kernel event, closed at scope end.
struct Event {
    explicit Event(bool manualReset = true) : h(CreateEvent(nullptr, manualReset, FALSE, nullptr)) {}
    ~Event() { CloseHandle(h); }
    void Set() { SetEvent(h); }
    DWORD Wait(DWORD ms = INFINITE) { return WaitForSingleObject(h, ms); }
    HANDLE h;
};

}  // namespace testwin
