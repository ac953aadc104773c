// Focus, activation, the foreground, the capture and enabling.
#include "geometry.h"
#include "manager.h"
#include "message_queue.h"
#include "shared_windows.h"

using namespace oslayer;
using namespace oslayer::window;

namespace {

// With UserLock held.
bool OwnedByCallerLocked(HWND hwnd) {
    auto w = Lookup(hwnd);
    // A handle that no longer names a window counts as not owned.
    return w && w->threadId == GetCurrentThreadId();
}

// Takes UserLock itself, so it must not be called with the lock held: the mutex is not recursive.
bool OwnedByCaller(HWND hwnd) {
    std::lock_guard<std::mutex> lock(UserLock());
    return OwnedByCallerLocked(hwnd);
}

// With UserLock held: the window and its ancestors take input.
bool EnabledChain(const Window& w) {
    const Window* cur = &w;
    // Keeps the ancestor that cur points into alive until the next step has read its parent.
    std::shared_ptr<Window> hold;
    for (;;) {
        if (cur->style & WS_DISABLED) return false;
        if (!cur->parent) return true;
        hold = Lookup(cur->parent);
        // A parent that can no longer be found counts as disabled.
        if (!hold) return false;
        cur = hold.get();
    }
}

// The outer window itself counts as inside; a null inner handle does not.
bool Inside(HWND outer, HWND inner) { return inner && (inner == outer || IsDescendant(outer, inner)); }

bool CanActivate(const Window& w) {
    return !w.parent && !w.messageOnly && !w.destroying && Shown(w) && !(w.style & WS_DISABLED) &&
           !(w.exStyle & WS_EX_NOACTIVATE);
}

// With UserLock held: the window to activate when `leaving` goes away.
HWND NextToActivate(HWND leaving) {
    // The owner comes first: when a dialog goes away, its frame takes over if it can be activated.
    // Otherwise the first suitable window in TopLevel order is taken.
    auto w = Lookup(leaving);
    if (w && w->owner) {
        auto owner = Lookup(w->owner);
        if (owner && CanActivate(*owner)) return owner->hwnd;
    }
    for (HWND top : TopLevel()) {
        if (top == leaving) continue;
        auto t = Lookup(top);
        if (!t || !CanActivate(*t)) continue;
        // Not one of the windows the leaving one owns.
        HWND o = t->owner;
        bool owned = false;
        while (o) {
            if (o == leaving) owned = true;
            auto ow = Lookup(o);
            o = ow ? ow->owner : nullptr;
        }
        if (!owned) return top;
    }
    return nullptr;
}

// Runs on the thread of the window. UserLock is dropped before each message, as handlers may call
// back into the functions here, and the state is read again afterwards for the same reason.
void ActivateHere(HWND hwnd, WORD how) {
    HWND old;
    {
        std::lock_guard<std::mutex> lock(UserLock());
        auto w = Lookup(hwnd);
        if (!w || w->destroying) return;
        old = Ui().active;
        Exposure exposure;
        RaiseTopLevel(hwnd);
        exposure.Expose();
        // An active window is still raised, but gets no second WM_ACTIVATE.
        if (old == hwnd) return;
        // Set before the messages go out, so handlers see the new active window, and the check
        // below can tell whether one of them changed it.
        Ui().active = hwnd;
    }
    if (old && IsWindow(old)) Notify(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), reinterpret_cast<LPARAM>(hwnd));
    {
        // The old window may have taken the activation back (a lock screen
        // does): then this one is not told it became active.
        std::lock_guard<std::mutex> lock(UserLock());
        if (Ui().active != hwnd) return;
    }
    CallProcedure(hwnd, WM_ACTIVATE, MAKEWPARAM(how, 0), reinterpret_cast<LPARAM>(old));
    bool dropFocus;
    {
        std::lock_guard<std::mutex> lock(UserLock());
        // Read only after WM_ACTIVATE, whose handler may have put the focus into this window. A
        // focus that lies under another top-level window is dropped.
        HWND focus = Ui().focus;
        dropFocus = Ui().active == hwnd && focus && RootOf(focus) != hwnd;
    }
    // The keyboard does not stay with a window that is no longer active.
    if (dropFocus) SetFocus(nullptr);
    shared::Publish(true, hwnd);
}

}  // namespace

namespace oslayer::window {

void Activate(HWND hwnd, WORD how) {
    {
        std::lock_guard<std::mutex> lock(UserLock());
        auto w = Lookup(hwnd);
        if (!w) return;
        if (w->threadId != GetCurrentThreadId()) {
            // For a window of another thread this returns before the activation has happened.
            // ActivateHere looks the window up again, so one destroyed in the meantime is ignored.
            PostTask(*w->queue, [hwnd, how] { ActivateHere(hwnd, how); });
            return;
        }
    }
    ActivateHere(hwnd, how);
}

// Returns true when the click is to be swallowed. If the top-level window is already active or
// cannot be activated, nobody is asked and the click goes on.
bool ActivateForClick(HWND hwnd, UINT message) {
    HWND root;
    {
        std::lock_guard<std::mutex> lock(UserLock());
        root = RootOf(hwnd);
        auto w = Lookup(root);
        if (!w || Ui().active == root || !CanActivate(*w)) return false;
    }
    const LRESULT how =
        SendMessage(hwnd, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(root), MAKELPARAM(HTCLIENT, message));
    // The handler of WM_MOUSEACTIVATE may have destroyed the window, hence the check before
    // activating it.
    if (how != MA_NOACTIVATE && how != MA_NOACTIVATEANDEAT && IsWindow(root)) Activate(root, WA_CLICKACTIVE);
    return how == MA_ACTIVATEANDEAT || how == MA_NOACTIVATEANDEAT;
}

// Gathers all it needs under one lock and then acts without it, since releasing the capture,
// moving the focus and activating each take the lock and send messages.
void AfterHide(HWND hwnd) {
    bool focusInside, captureInside, wasActive;
    HWND parent = nullptr;
    HWND next = nullptr;
    {
        std::lock_guard<std::mutex> lock(UserLock());
        auto w = Lookup(hwnd);
        if (!w) return;
        InputState& ui = Ui();
        focusInside = Inside(hwnd, ui.focus);
        captureInside = Inside(hwnd, ui.capture);
        wasActive = ui.active == hwnd;
        if (w->parent) {
            auto p = Lookup(w->parent);
            // The focus goes back to the parent only if that is still shown; otherwise it ends up
            // nowhere.
            if (p && Shown(*p) && !p->destroying) parent = p->hwnd;
        }
        if (wasActive) next = NextToActivate(hwnd);
    }
    if (captureInside) ReleaseCapture();
    if (focusInside && !wasActive) SetFocus(parent);
    if (!wasActive) return;
    if (next) {
        // Activated later by its own thread: until then no key goes to the
        // window that left.
        if (focusInside && !OwnedByCaller(next)) SetFocus(nullptr);
        // ActivateHere tells the leaving window that it is inactive, so nothing is left to send
        // here.
        Activate(next, WA_ACTIVE);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(UserLock());
        // The handlers run since the first lock may have activated another window; that one stays
        // active.
        if (Ui().active != hwnd) return;
        Ui().active = nullptr;
    }
    Notify(hwnd, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), 0);
    if (focusInside) SetFocus(nullptr);
}

}  // namespace oslayer::window

HWND SetFocus(HWND hwnd) {
    if (!hwnd) {
        HWND old;
        {
            std::lock_guard<std::mutex> lock(UserLock());
            old = Ui().focus;
            Ui().focus = nullptr;
        }
        if (old) Notify(old, WM_KILLFOCUS, 0, 0);
        return old;
    }
    HWND root;
    bool activate;
    {
        std::lock_guard<std::mutex> lock(UserLock());
        auto w = Lookup(hwnd);
        if (!w || w->messageOnly) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        if (!EnabledChain(*w)) return nullptr;
        if (w->threadId != GetCurrentThreadId()) {
            // The window's own thread moves the focus there.
            HWND current = Ui().focus;
            PostTask(*w->queue, [hwnd] { SetFocus(hwnd); });
            // The focus as it is now; the posted call has yet to move it.
            return current;
        }
        if (Ui().focus == hwnd) return hwnd;
        root = RootOf(hwnd);
        auto r = Lookup(root);
        // A window with WS_EX_NOACTIVATE can hold the focus without becoming active.
        activate = Ui().active != root && r && !(r->exStyle & WS_EX_NOACTIVATE);
    }
    // Comes before the focus moves, and its handlers may set the focus or destroy windows, so
    // everything is looked up again below. If the focus was under another top-level window,
    // ActivateHere has already cleared it, and old is then normally null.
    if (activate) ActivateHere(root, WA_ACTIVE);
    HWND old;
    {
        // The focus moves before WM_KILLFOCUS goes out, so the window losing
        // it already sees the new focus (an owner-drawn button redraws
        // without its focus look).
        std::lock_guard<std::mutex> lock(UserLock());
        old = Ui().focus;
        // A WM_ACTIVATE handler has already put the focus here, so no further messages are due.
        if (old == hwnd) return old;
        auto w = Lookup(hwnd);
        if (!w || w->destroying) return nullptr;
        Ui().focus = hwnd;
    }
    if (old) Notify(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
    {
        // A kill-focus handler may have moved the focus on.
        std::lock_guard<std::mutex> lock(UserLock());
        if (Ui().focus != hwnd) return old;
    }
    CallProcedure(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
    return old;
}

HWND GetFocus() {
    std::lock_guard<std::mutex> lock(UserLock());
    HWND focus = Ui().focus;
    // A focus held by another thread's window reads as null.
    return OwnedByCallerLocked(focus) ? focus : nullptr;
}

HWND SetActiveWindow(HWND hwnd) {
    HWND root, old;
    {
        std::lock_guard<std::mutex> lock(UserLock());
        root = RootOf(hwnd);
        auto w = Lookup(root);
        if (!w || w->messageOnly) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        if (w->style & WS_DISABLED) return nullptr;
        old = Ui().active;
    }
    // A child stands for its top-level window. If that belongs to another thread, the activation
    // is only posted, and old is returned before it happens.
    Activate(root, WA_ACTIVE);
    return old;
}

HWND GetActiveWindow() {
    std::lock_guard<std::mutex> lock(UserLock());
    HWND active = Ui().active;
    return OwnedByCallerLocked(active) ? active : nullptr;
}

BOOL SetForegroundWindow(HWND hwnd) {
    // The lowest bit asks for the owned windows as well; they always come
    // up with their owner here.
    const bool withOwned = (reinterpret_cast<uintptr_t>(hwnd) & 1) != 0;
    // The flag bit is cleared before the lookup, since it is not part of the handle: 0x1235
    // becomes 0x1234.
    hwnd = ToHwnd(FromHwnd(hwnd) & ~1u);
    HWND root;
    {
        std::lock_guard<std::mutex> lock(UserLock());
        root = RootOf(hwnd);
    }
    // Without a local top-level window for the handle, the request goes to the shared window
    // table.
    if (!root) return shared::ForegroundOther(hwnd, withOwned) ? TRUE : FALSE;
    Activate(root, WA_ACTIVE);
    return TRUE;
}

HWND GetForegroundWindow() {
    HWND shared = shared::Foreground();
    std::lock_guard<std::mutex> lock(UserLock());
    // A shared handle from a local slot counts only while its window exists; if it is gone, the
    // local active window is the answer.
    if (shared && (Lookup(shared) || !shared::IsLocalSlot(shared))) return shared;
    return Ui().active;
}

HWND SetCapture(HWND hwnd) {
    HWND old;
    {
        std::lock_guard<std::mutex> lock(UserLock());
        auto w = Lookup(hwnd);
        if (!w) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        old = Ui().capture;
        Ui().capture = hwnd;
    }
    // Sent after the capture has moved, and not when the same window takes it again.
    if (old && old != hwnd) Notify(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
    return old;
}

BOOL ReleaseCapture() {
    HWND old;
    {
        std::lock_guard<std::mutex> lock(UserLock());
        old = Ui().capture;
        // Cleared before the message goes out, so the handler already finds no capture. With none
        // held, nothing is sent and the result is still TRUE.
        Ui().capture = nullptr;
    }
    if (old) Notify(old, WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}

HWND GetCapture() {
    std::lock_guard<std::mutex> lock(UserLock());
    HWND capture = Ui().capture;
    return OwnedByCallerLocked(capture) ? capture : nullptr;
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
    bool wasDisabled, focusInside = false, captureInside = false;
    {
        std::lock_guard<std::mutex> lock(UserLock());
        auto w = Lookup(hwnd);
        if (!w) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        wasDisabled = (w->style & WS_DISABLED) != 0;
        // Already in the state asked for, so no message is sent. Enabling an enabled window
        // compares false with false and returns FALSE; disabling a disabled one returns TRUE.
        if (wasDisabled == !enable) return wasDisabled;
        if (enable) {
            w->style &= ~WS_DISABLED;
        } else {
            w->style |= WS_DISABLED;
            // Covers children too: a disabled frame loses the focus or capture that one of its
            // controls holds. Both are given up after the lock is released, before WM_ENABLE.
            focusInside = Inside(hwnd, Ui().focus);
            captureInside = Inside(hwnd, Ui().capture);
        }
    }
    if (captureInside) ReleaseCapture();
    if (focusInside) SetFocus(nullptr);
    SendMessage(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
    shared::PublishIfTopLevel(hwnd);
    return wasDisabled;
}

BOOL IsWindowEnabled(HWND hwnd) {
    std::lock_guard<std::mutex> lock(UserLock());
    auto w = Lookup(hwnd);
    if (!w) return FALSE;
    // Looks at the window's own flag alone; a child of a disabled parent still reads as enabled
    // here, although SetFocus refuses it.
    return (w->style & WS_DISABLED) ? FALSE : TRUE;
}
