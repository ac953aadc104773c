// What the host's own windows (the frame and the menu view) share: their
// class registered once, and the object passed to CreateWindowEx found again
// from its window.
#pragma once

#include <windows.h>

namespace hostwindow {

// The colour of the view area, behind and inside the views.
constexpr COLORREF kViewColour = RGB(246, 246, 254);

// Registers a plain class running `proc`; call it from a function-local
// static so that it runs once.
inline bool RegisterOnce(const wchar_t* className, WNDPROC proc) {
    WNDCLASS wc{};
    wc.lpfnWndProc = proc;
    wc.lpszClassName = className;
    return RegisterClass(&wc) != 0;
}

// The object a window belongs to: from WM_NCCREATE on, the creation
// parameter, kept in GWL_USERDATA (which also gets its `handle` member set
// then); null once the object cleared GWL_USERDATA.
template <class T>
T* Owner(HWND hwnd, UINT msg, LPARAM lParam, HWND T::*handle) {
    if (msg == WM_NCCREATE) {
        auto* self = static_cast<T*>(reinterpret_cast<CREATESTRUCT*>(lParam)->lpCreateParams);
        SetWindowLong(hwnd, GWL_USERDATA, reinterpret_cast<LONG_PTR>(self));
        self->*handle = hwnd;
    }
    return reinterpret_cast<T*>(GetWindowLong(hwnd, GWL_USERDATA));
}

}  // namespace hostwindow
