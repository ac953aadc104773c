// Small helpers of the window-manager tests: windows at a place, a message
// pump and pixel probes on the screen.
#pragma once

#include <functional>
#include <vector>

#include "oslayer/gdi.h"
#include "oslayer/user.h"
#include "test_window.h"

namespace oswmtest {

using testwin::Handler;

inline HWND MakeAt(Handler* handler, HWND parent, DWORD style, RECT rc, const wchar_t* text = L"", DWORD exStyle = 0,
                   const wchar_t* cls = testwin::kClass) {
    testwin::RegisterTestClass();
    return CreateWindowEx(exStyle, cls, text, style, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, parent,
                          nullptr, nullptr, handler);
}

// A child with a control id.
inline HWND MakeChild(Handler* handler, HWND parent, int id, RECT rc, DWORD style = WS_CHILD | WS_VISIBLE) {
    testwin::RegisterTestClass();
    return CreateWindowEx(0, testwin::kClass, L"", style, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top,
                          parent, reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, handler);
}

// Takes and dispatches everything the calling thread has, paints included.
inline void Pump() {
    MSG msg;
    for (int i = 0; i < 100000 && PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
}

// The screen's pixel.
inline COLORREF ScreenPixel(int x, int y) {
    HDC screen = GetDC(nullptr);
    COLORREF c = GetPixel(screen, x, y);
    ReleaseDC(nullptr, screen);
    return c;
}

// A handler that paints its client area in one colour and records what it
// was sent.
struct Painter {
    explicit Painter(COLORREF color) : color(color) {
        handler = [this](HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
            seen.push_back(msg);
            if (msg == WM_PAINT) {
                PAINTSTRUCT ps;
                HDC hdc = BeginPaint(hwnd, &ps);
                lastPaint = ps.rcPaint;
                ++paints;
                RECT rc;
                GetClientRect(hwnd, &rc);
                HBRUSH brush = CreateSolidBrush(this->color);
                FillRect(hdc, &rc, brush);
                DeleteObject(brush);
                EndPaint(hwnd, &ps);
                return 0;
            }
            return DefWindowProc(hwnd, msg, wParam, lParam);
        };
    }
    int Count(UINT msg) const {
        int n = 0;
        for (UINT m : seen) n += m == msg;
        return n;
    }
    COLORREF color;
    Handler handler;
    std::vector<UINT> seen;
    int paints = 0;
    RECT lastPaint{};
};

}  // namespace oswmtest
