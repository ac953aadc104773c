// Showing, moving, sizing and stacking windows.
#include <algorithm>

#include "geometry.h"
#include "manager.h"
#include "message_queue.h"
#include "shared_windows.h"

using namespace oslayer;
using namespace oslayer::window;

namespace {

// These values are markers, not windows, so SetWindowPos must not look them up. HWND_TOP is null,
// so a null insertAfter means the top.
bool IsSpecialInsertAfter(HWND after) {
    return after == HWND_TOP || after == HWND_BOTTOM || after == HWND_TOPMOST || after == HWND_NOTOPMOST;
}

// The area a maximised window takes: the screen, or its parent's client area.
RECT MaximisedRect(const Window& w) {
    // A child's rectangle is relative to its parent's client area, hence the origin 0,0. If the
    // parent is no longer in the table, the screen size is used.
    if (w.parent) {
        if (auto p = Lookup(w.parent)) {
            SIZE s = ClientSize(*p);
            return RECT{0, 0, s.cx, s.cy};
        }
    }
    SIZE screen = oslayer::gdi::ScreenSize();
    return RECT{0, 0, screen.cx, screen.cy};
}

}  // namespace

// Works in two locked steps with a message between them. The first checks the arguments and fills
// in `wp`; the second applies `wp` as the window procedure left it. The lock is dropped around
// each SendMessage because a window procedure may call back into functions that take this
// non-recursive mutex.
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    WINDOWPOS wp{hwnd, insertAfter, x, y, cx, cy, flags};
    {
        std::lock_guard<std::mutex> lock(UserLock());
        auto w = Lookup(hwnd);
        if (!w) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        // A real window to insert after must be a sibling: for a top-level window both parents are
        // null.
        if (!(flags & SWP_NOZORDER) && !IsSpecialInsertAfter(insertAfter)) {
            auto after = Lookup(insertAfter);
            if (!after || after->parent != w->parent || after->messageOnly) {
                SetLastError(ERROR_INVALID_WINDOW_HANDLE);
                return FALSE;
            }
        }
        // Ignored coordinates are replaced by the current ones, so the handler sees real values
        // and a full rectangle can be built later. With rect {10,20,110,70}, SWP_NOMOVE and a size
        // of 200x100, the result is {10,20,210,120}.
        if (flags & SWP_NOMOVE) {
            wp.x = w->rect.left;
            wp.y = w->rect.top;
        }
        if (flags & SWP_NOSIZE) {
            wp.cx = w->rect.right - w->rect.left;
            wp.cy = w->rect.bottom - w->rect.top;
        }
    }
    // The handler may rewrite `wp`, flags included. Geometry, stacking and visibility follow
    // `wp.flags` from here on, while activation still follows the caller's `flags`.
    if (!(flags & SWP_NOSENDCHANGING)) SendMessage(hwnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&wp));
    bool hidden = false, topLevel = false;
    {
        std::lock_guard<std::mutex> lock(UserLock());
        // Looked up again because the handler may have destroyed the window.
        auto w = Lookup(hwnd);
        if (!w) return FALSE;
        topLevel = !w->parent && !w->messageOnly;
        const bool wasShown = Shown(*w);
        // Constructed before the rectangle, stacking and style change, and used after them; keep
        // it on this side of the changes.
        Exposure exposure;
        const RECT oldRect = w->rect;
        const SIZE oldClient = ClientSize(*w);
        if (!(wp.flags & SWP_NOMOVE) || !(wp.flags & SWP_NOSIZE)) {
            // Negative sizes become zero, so x = 10 with cx = -5 gives left = right = 10.
            int width = std::max(0, wp.cx), height = std::max(0, wp.cy);
            w->rect = RECT{wp.x, wp.y, wp.x + width, wp.y + height};
        }
        if (!(wp.flags & SWP_NOZORDER)) {
            if (topLevel && (wp.hwndInsertAfter == HWND_TOP || wp.hwndInsertAfter == HWND_TOPMOST)) {
                // The style bit is set before the raise, so the window already counts as topmost
                // when it is restacked.
                if (wp.hwndInsertAfter == HWND_TOPMOST) w->exStyle |= WS_EX_TOPMOST;
                RaiseTopLevel(hwnd);
            } else {
                PlaceInZOrder(*w, wp.hwndInsertAfter);
            }
        }
        if (wp.flags & SWP_SHOWWINDOW) w->style |= WS_VISIBLE;
        // Applied after SWP_SHOWWINDOW, so hiding wins when both flags are given.
        if (wp.flags & SWP_HIDEWINDOW) w->style &= ~WS_VISIBLE;
        if (!(wp.flags & SWP_NOREDRAW)) {
            exposure.Expose();
            if (wp.flags & SWP_FRAMECHANGED) InvalidateFrameLocked(*w);
        }
        // True just for the change from shown to not shown; hiding an already hidden window does
        // not run AfterHide.
        hidden = wasShown && !Shown(*w);
        const SIZE newClient = ClientSize(*w);
        // WM_WINDOWPOSCHANGED reports what really changed: a move to the same place gains
        // SWP_NOMOVE. The client size is compared too, since a new frame style can alter it while
        // the outer size stays the same.
        if (oldRect.left == w->rect.left && oldRect.top == w->rect.top) wp.flags |= SWP_NOMOVE;
        if (oldClient.cx == newClient.cx && oldClient.cy == newClient.cy &&
            oldRect.right - oldRect.left == w->rect.right - w->rect.left &&
            oldRect.bottom - oldRect.top == w->rect.bottom - w->rect.top) {
            wp.flags |= SWP_NOSIZE;
        }
    }
    SendMessage(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&wp));
    if (hidden) AfterHide(hwnd);
    if (topLevel && !(flags & SWP_NOACTIVATE) && !hidden) {
        bool activate;
        {
            // A third lookup, because the handlers above may have destroyed, hidden or disabled
            // the window. The answer is kept in a local so that Activate runs without the lock.
            std::lock_guard<std::mutex> lock(UserLock());
            auto w = Lookup(hwnd);
            activate = w && Shown(*w) && !(w->exStyle & WS_EX_NOACTIVATE) && !(w->style & WS_DISABLED);
        }
        if (activate) Activate(hwnd, WA_ACTIVE);
    }
    if (topLevel) shared::Publish();
    return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
    return SetWindowPos(hwnd, nullptr, x, y, width, height,
                        SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0u : SWP_NOREDRAW));
}

// Without SWP_NOACTIVATE, this also activates a top-level window that can take activation.
BOOL BringWindowToTop(HWND hwnd) { return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); }

// Returns whether the window was visible before the call, not whether the call succeeded.
BOOL ShowWindow(HWND hwnd, int cmdShow) {
    bool wasVisible, topLevel;
    RECT maximised{};
    {
        std::lock_guard<std::mutex> lock(UserLock());
        auto w = Lookup(hwnd);
        if (!w) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        wasVisible = (w->style & WS_VISIBLE) != 0;
        topLevel = !w->parent && !w->messageOnly;
        maximised = MaximisedRect(*w);
    }
    // The terminal has no task bar to minimise to: minimised is hidden.
    const bool hide = cmdShow == SW_HIDE || cmdShow == SW_MINIMIZE || cmdShow == SW_SHOWMINIMIZED ||
                      cmdShow == SW_SHOWMINNOACTIVE;
    const bool maximise = cmdShow == SW_SHOWMAXIMIZED;
    // Child windows are shown without being activated.
    const bool activate = !hide && topLevel && cmdShow != SW_SHOWNA && cmdShow != SW_SHOWNOACTIVATE;
    if (hide && !wasVisible) return FALSE;
    // True just when visibility changes: showing a hidden window compares false with true and
    // sends the message, showing a visible one compares false with false and does not.
    if (hide != !wasVisible) SendMessage(hwnd, WM_SHOWWINDOW, hide ? FALSE : TRUE, 0);
    UINT flags = SWP_NOZORDER | SWP_NOACTIVATE | (hide ? SWP_HIDEWINDOW : SWP_SHOWWINDOW);
    // The maximised rectangle is passed below for every command; these flags make SetWindowPos
    // ignore it unless maximising.
    if (!maximise) flags |= SWP_NOMOVE | SWP_NOSIZE;
    if (hide || !wasVisible || maximise) {
        SetWindowPos(hwnd, nullptr, maximised.left, maximised.top, maximised.right - maximised.left,
                     maximised.bottom - maximised.top, flags);
    }
    // The messages sent above may have destroyed the window.
    if (activate && IsWindow(hwnd)) {
        bool can;
        {
            std::lock_guard<std::mutex> lock(UserLock());
            auto w = Lookup(hwnd);
            can = w && !(w->exStyle & WS_EX_NOACTIVATE) && !(w->style & WS_DISABLED);
        }
        if (can) Activate(hwnd, WA_ACTIVE);
    }
    return wasVisible ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND hwnd) {
    // The desktop has no table entry, so it is answered first. Windows of this process come next,
    // then those of other processes, which are judged by their WS_VISIBLE bit alone.
    if (IsDesktop(hwnd)) return TRUE;
    {
        std::lock_guard<std::mutex> lock(UserLock());
        if (auto w = Lookup(hwnd)) return Shown(*w) ? TRUE : FALSE;
    }
    auto other = shared::FindOther(hwnd);
    return other && (other->style & WS_VISIBLE) ? TRUE : FALSE;
}

BOOL GetWindowRect(HWND hwnd, LPRECT rc) {
    if (!rc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Lookup rejects the desktop's value, so it has to be handled before the table is asked.
    if (IsDesktop(hwnd)) {
        SIZE s = oslayer::gdi::ScreenSize();
        *rc = RECT{0, 0, s.cx, s.cy};
        return TRUE;
    }
    std::lock_guard<std::mutex> lock(UserLock());
    auto w = Lookup(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    *rc = WindowScreenRect(*w);
    return TRUE;
}

BOOL GetClientRect(HWND hwnd, LPRECT rc) {
    if (!rc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (IsDesktop(hwnd)) {
        SIZE s = oslayer::gdi::ScreenSize();
        *rc = RECT{0, 0, s.cx, s.cy};
        return TRUE;
    }
    std::lock_guard<std::mutex> lock(UserLock());
    auto w = Lookup(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    SIZE s = ClientSize(*w);
    *rc = RECT{0, 0, s.cx, s.cy};
    return TRUE;
}

BOOL AdjustWindowRectEx(LPRECT rc, DWORD style, BOOL, DWORD exStyle) {
    if (!rc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Grows a client rectangle into a window rectangle. Insets of 1 on each side turn {0,0,100,50}
    // into {-1,-1,101,51}.
    Insets in = BorderInsets(style, exStyle);
    rc->left -= in.left;
    rc->top -= in.top;
    rc->right += in.right;
    rc->bottom += in.bottom;
    return TRUE;
}
