// The non-template parts of the window-class library: class registration,
// reflection, centring and the default measurements.
#include <cwchar>
#include <mutex>

#include "oslayer/process.h"
#include "oslayer/winlib.h"

// Gives the window templates their shared plain functions. Register sets up a window class once
// and makes WindowProc its procedure, keeping the former one for unhandled messages. Reflection
// works in two halves: the parent sends a notification back to the child as OCM_BASE plus the
// message, and what the child leaves is turned back into the original for DefWindowProc.
RECT rcDefault = {CW_USEDEFAULT, CW_USEDEFAULT, 0, 0};

namespace oslayer::winlib {

void RememberClassSuper(LPCWSTR className, WNDPROC super);

// The child's result becomes the parent's answer. handled is TRUE whenever a live child was found,
// whatever the child did with the message; otherwise it is FALSE and the parent goes on itself.
LRESULT ReflectNotifications(HWND parent, UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled) {
    HWND child = nullptr;
    if (msg == WM_PARENTNOTIFY) {
        // Only creation and destruction name a child; the stylus ones carry a point.
        const UINT event = LOWORD(wParam);
        if (event == WM_CREATE || event == WM_DESTROY) child = reinterpret_cast<HWND>(lParam);
    } else {
        child = oslayer::window::ReflectionTarget(parent, msg, wParam, lParam);
    }
    if (!child || child == parent || !IsWindow(child)) {
        handled = FALSE;
        return 0;
    }
    handled = TRUE;
    return SendMessage(child, OCM_BASE + msg, wParam, lParam);
}

BOOL DefaultReflectionHandler(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    switch (msg) {
    case OCM_COMMAND:
    case OCM_NOTIFY:
    case OCM_PARENTNOTIFY:
    case OCM_DRAWITEM:
    case OCM_MEASUREITEM:
    case OCM_COMPAREITEM:
    case OCM_DELETEITEM:
    case OCM_VKEYTOITEM:
    case OCM_CHARTOITEM:
    case OCM_HSCROLL:
    case OCM_VSCROLL:
    case OCM_CTLCOLORBTN:
    case OCM_CTLCOLORDLG:
    case OCM_CTLCOLOREDIT:
    case OCM_CTLCOLORLISTBOX:
    case OCM_CTLCOLORMSGBOX:
    case OCM_CTLCOLORSCROLLBAR:
    case OCM_CTLCOLORSTATIC:
        // Taking OCM_BASE off again gives DefWindowProc the message it knows. result is written in
        // this case alone, so callers may read it only after TRUE.
        result = DefWindowProc(hwnd, msg - OCM_BASE, wParam, lParam);
        return TRUE;
    default:
        return FALSE;
    }
}

BOOL CenterWindow(HWND hwnd, HWND center) {
    if (!IsWindow(hwnd)) return FALSE;
    const DWORD style = static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE));
    const bool child = (style & WS_CHILD) != 0;
    HWND parent = child ? GetParent(hwnd) : nullptr;
    // Without a given window, a child is centred on its parent and a top-level window on its
    // owner; if there is none, on the screen.
    if (!center) center = child ? parent : GetWindow(hwnd, GW_OWNER);
    if (center && !IsWindow(center)) center = nullptr;

    // Everything in screen coordinates; a child stays within its parent.
    RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    if (child && parent) {
        GetClientRect(parent, &area);
        MapWindowPoints(parent, nullptr, reinterpret_cast<LPPOINT>(&area), 2);
    }
    RECT around = area;
    if (center && center != parent) {
        GetWindowRect(center, &around);
    } else if (center == parent && parent) {
        around = area;
    }
    RECT rc;
    GetWindowRect(hwnd, &rc);
    const int width = rc.right - rc.left;
    const int height = rc.bottom - rc.top;
    int x = (around.left + around.right) / 2 - width / 2;
    int y = (around.top + around.bottom) / 2 - height / 2;
    if (x + width > area.right) x = area.right - width;
    if (y + height > area.bottom) y = area.bottom - height;
    // Left and top are checked last so that they win when the window is too large. On a screen 800
    // wide, a window of 1000 gets x = -100, then -200 from the right edge, and finally 0.
    if (x < area.left) x = area.left;
    if (y < area.top) y = area.top;
    // SetWindowPos expects a child's position in client coordinates of its parent.
    if (child && parent) {
        POINT pt{x, y};
        ScreenToClient(parent, &pt);
        x = pt.x;
        y = pt.y;
    }
    return SetWindowPos(hwnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

UINT FontHeight(HWND hwnd) {
    HFONT font = hwnd ? reinterpret_cast<HFONT>(SendMessage(hwnd, WM_GETFONT, 0, 0)) : nullptr;
    HDC dc = GetDC(hwnd);
    if (!dc) return 0;
    // Without a font of its own, the window is measured with the font already in the device
    // context. A font selected here has to be swapped out before the context is released.
    HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
    TEXTMETRIC tm{};
    GetTextMetrics(dc, &tm);
    if (old) SelectObject(dc, old);
    ReleaseDC(hwnd, dc);
    return tm.tmHeight > 0 ? static_cast<UINT>(tm.tmHeight) : 0u;
}

HINSTANCE ResourceModule(const void* anchor, LPCWSTR name, LPCWSTR type) {
    HMODULE own = anchor ? oslayer::resource::ModuleOfAddress(anchor) : nullptr;
    HMODULE exe = GetModuleHandle(nullptr);
    if (name && type) {
        if (own && FindResource(own, name, type)) return own;
        if (FindResource(exe, name, type)) return exe;
    }
    // Reached without a name or type, or when neither module has the resource, so a result does
    // not prove that the resource exists.
    return own ? own : exe;
}

}  // namespace oslayer::winlib

LPCWSTR CWndClassInfo::Register(WNDPROC* superProc) {
    static std::mutex mutex;
    std::lock_guard<std::mutex> lock(mutex);
    // m_atom marks a finished registration and is set last. After a failure it stays 0 and the
    // next call tries again.
    if (!m_atom) {
        WNDCLASS wc = m_wc;
        WNDPROC super = ::DefWindowProc;
        if (m_lpszOrigName) {
            WNDCLASS base{};
            if (!GetClassInfo(nullptr, m_lpszOrigName, &base) || !base.lpfnWndProc) return nullptr;
            super = base.lpfnWndProc;
            // The base procedure relies on its own class style and extra bytes, so the base's
            // values replace those in m_wc.
            wc.style = base.style;
            wc.cbClsExtra = base.cbClsExtra;
            wc.cbWndExtra = base.cbWndExtra;
            wc.hIcon = base.hIcon;
            wc.hCursor = base.hCursor;
            wc.hbrBackground = base.hbrBackground;
        }
        if (!wc.lpszClassName) {
            // The object's address keeps the generated name unique among live class records; the
            // buffer is a member, so the name lasts as long as the record.
            swprintf(m_szAutoName, sizeof(m_szAutoName) / sizeof(m_szAutoName[0]), L"WinLib:%p",
                     static_cast<void*>(this));
            wc.lpszClassName = m_szAutoName;
        }
        wc.lpfnWndProc = oslayer::winlib::WindowProc;
        wc.hInstance = nullptr;
        ATOM atom = RegisterClass(&wc);
        if (!atom) {
            // Another module's copy of the same class: use it when it routes here too.
            WNDCLASS existing{};
            if (!GetClassInfo(nullptr, wc.lpszClassName, &existing) ||
                existing.lpfnWndProc != oslayer::winlib::WindowProc)
                return nullptr;
            // Not a real atom, just a nonzero mark that keeps later calls from registering again.
            atom = 0xFFFF;
        }
        m_wc.lpszClassName = wc.lpszClassName;
        pWndProc = super;
        oslayer::winlib::RememberClassSuper(wc.lpszClassName, super);
        m_atom = atom;
    }
    if (superProc) *superProc = pWndProc;
    return m_wc.lpszClassName;
}
