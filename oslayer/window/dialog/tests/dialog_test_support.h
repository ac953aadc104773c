// Helpers of the dialog tests: a control class that answers WM_GETDLGCODE
// as told and records what it is sent, and a dialog procedure that runs a
// lambda.
#pragma once

#include <functional>
#include <mutex>
#include <vector>

#include "oslayer/dialog.h"
#include "oslayer/user.h"

namespace dlgtest {

constexpr const wchar_t* kControl = L"DlgTestControl";

// GWL_USERDATA of a test control holds its WM_GETDLGCODE answer.
inline LRESULT ControlProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_GETDLGCODE) return GetWindowLong(hwnd, GWL_USERDATA);
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

inline void RegisterControl() {
    static const bool done = [] {
        WNDCLASS wc{};
        wc.lpfnWndProc = ControlProc;
        wc.lpszClassName = kControl;
        return RegisterClass(&wc) != 0;
    }();
    (void)done;
}

using DlgHandler = std::function<INT_PTR(HWND, UINT, WPARAM, LPARAM)>;

// The handler comes as the WM_INITDIALOG parameter and is kept in DWL_USER;
// it must outlive the dialog.
inline INT_PTR CALLBACK HandlerDlgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_INITDIALOG) SetWindowLong(hwnd, DWL_USER, lParam);
    auto* handler = reinterpret_cast<DlgHandler*>(GetWindowLong(hwnd, DWL_USER));
    return handler && *handler ? (*handler)(hwnd, msg, wParam, lParam) : FALSE;
}

inline LPARAM Param(DlgHandler* handler) { return reinterpret_cast<LPARAM>(handler); }

// WM_COMMAND ids a dialog got, in order.
struct Commands {
    std::mutex mutex;
    std::vector<int> ids;
    void Add(int id) {
        std::lock_guard<std::mutex> lock(mutex);
        ids.push_back(id);
    }
    std::vector<int> Take() {
        std::lock_guard<std::mutex> lock(mutex);
        auto out = ids;
        ids.clear();
        return out;
    }
};

inline MSG KeyDown(HWND hwnd, WPARAM vk) {
    MSG msg{};
    msg.hwnd = hwnd;
    msg.message = WM_KEYDOWN;
    msg.wParam = vk;
    return msg;
}

}  // namespace dlgtest
