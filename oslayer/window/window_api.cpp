// Creating and destroying windows, their procedures, longs and texts.
#include <algorithm>
#include <cstring>

#include "geometry.h"
#include "manager.h"
#include "message_queue.h"
#include "shared_windows.h"
#include "window_class.h"

using namespace oslayer;
using namespace oslayer::window;

namespace {

// Returns a copy, so callers can walk it with UserLock free while window procedures create or
// destroy windows. An unknown handle gives an empty list.
std::vector<HWND> ChildrenOf(HWND hwnd) {
    std::lock_guard<std::mutex> lock(UserLock());
    auto w = Lookup(hwnd);
    return w ? w->children : std::vector<HWND>{};
}

// Gives 0 for a handle that is gone. No running thread has id 0, so the callers' comparison with
// the current thread then fails.
DWORD OwnerThreadOf(HWND hwnd) {
    std::lock_guard<std::mutex> lock(UserLock());
    auto w = Lookup(hwnd);
    return w ? w->threadId : 0;
}

// WM_DESTROY goes to a window before its children, so a parent can still
// reach its children while it handles it.
void SendDestroy(HWND hwnd) {
    {
        // The flag is set under the lock before any message goes out. A DestroyWindow called from
        // the WM_DESTROY handler then returns at once, and a second walk over this window stops
        // here.
        std::lock_guard<std::mutex> lock(UserLock());
        auto w = Lookup(hwnd);
        if (!w || w->destroying) return;
        w->destroying = true;
    }
    // Called with UserLock released: it is a plain std::mutex, and a handler that calls back into
    // this API locks it again.
    CallProcedure(hwnd, WM_DESTROY, 0, 0);
    const DWORD self = GetCurrentThreadId();
    // The children are read after WM_DESTROY returned, so those the handler already destroyed are
    // not in the way.
    for (HWND child : ChildrenOf(hwnd)) {
        if (OwnerThreadOf(child) == self) {
            SendDestroy(child);
        } else {
            // A child of another thread is destroyed whole by its own thread.
            RunOnOwnerThread(child, [child] { return static_cast<LRESULT>(DestroyWindow(child)); });
        }
    }
}

// WM_NCDESTROY goes to the children first; the window is gone afterwards.
void FinishDestroy(HWND hwnd) {
    const DWORD self = GetCurrentThreadId();
    for (HWND child : ChildrenOf(hwnd)) {
        // Children of other threads are passed over; when DestroyWindow leads here, SendDestroy
        // has already handed them to their own threads.
        if (OwnerThreadOf(child) == self) FinishDestroy(child);
    }
    CallProcedure(hwnd, WM_NCDESTROY, 0, 0);
    std::lock_guard<std::mutex> lock(UserLock());
    // Erased last, so the WM_NCDESTROY handler can still look the window up and free what it keeps
    // in its longs.
    Erase(hwnd);
}

// Copies what fits, ends it with a null and returns the count without that null. With "abcdef" and
// size 4, n is min(6, 3) = 3: the buffer holds "abc", buffer[3] is 0 and the result is 3.
int CopyText(const std::wstring& text, LPWSTR buffer, size_t size) {
    if (!buffer || size == 0) return 0;
    size_t n = std::min(text.size(), size - 1);
    std::wmemcpy(buffer, text.data(), n);
    buffer[n] = 0;
    return static_cast<int>(n);
}

// Extra window bytes are addressed by byte offset in LONG steps, as a CE
// program lays them out; each offset holds a whole LONG_PTR here so that a
// pointer stored at one offset does not overlap the next.
bool ValidExtraIndex(const Window& w, int index) {
    // The negative test must come first, since the cast would turn -1 into a huge size. With a
    // 4-byte LONG and cbWndExtra 8, offset 4 passes (4 + 4 <= 8) and offset 5 does not.
    return index >= 0 && static_cast<size_t>(index) + sizeof(LONG) <= static_cast<size_t>(w.cls->wc.cbWndExtra);
}

// Only a parent or the message-only mark rules a window out, so an owned popup counts as
// top-level.
bool TopLevelWindow(HWND hwnd) {
    std::lock_guard<std::mutex> lock(UserLock());
    auto w = Lookup(hwnd);
    return w && !w->parent && !w->messageOnly;
}

// Before WM_DESTROY the window stops showing: what it covered is painted
// again and the focus, the activation and the capture leave it.
void HideForDestroy(HWND hwnd) {
    // Taken before WS_VISIBLE is cleared below; afterwards the old state could no longer be read
    // from the style.
    bool wasShown;
    {
        std::lock_guard<std::mutex> lock(UserLock());
        auto w = Lookup(hwnd);
        if (!w) return;
        wasShown = Shown(*w);
        if (w->style & WS_VISIBLE) {
            // The Exposure is built before the style changes and Expose is called after it, both
            // under one lock. SetWindowLongCore keeps the same order.
            Exposure exposure;
            w->style &= ~WS_VISIBLE;
            exposure.Expose();
        }
    }
    bool involved;
    {
        std::lock_guard<std::mutex> lock(UserLock());
        const InputState& ui = Ui();
        auto inside = [&](HWND h) { return h && (h == hwnd || IsDescendant(hwnd, h)); };
        // Focus and capture count when they are on the window or on a descendant, the activation
        // only on the window itself. A hidden window can still hold one of them, so this is asked
        // apart from wasShown.
        involved = inside(ui.focus) || inside(ui.capture) || ui.active == hwnd;
    }
    if (wasShown || involved) AfterHide(hwnd);
}

// Compares an entry of another process. A null argument matches everything, but a class given as
// an atom matches nothing here, because only the class name is compared.
bool Matches(const shared::Entry& e, LPCWSTR className, LPCWSTR windowName) {
    if (className && (IsAtomArgument(className) || !SameName(e.className, className))) return false;
    return !windowName || SameName(e.text, windowName);
}

}  // namespace

// Inserts the window under the lock, then sends WM_NCCREATE, WM_CREATE, WM_SIZE and WM_MOVE with
// the lock free, and only then shows and publishes it. The procedure may destroy the window in any
// of these messages, hence the repeated IsWindow tests.
HWND CreateWindowEx(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                    int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
    EnsureControlClasses();
    shared::EnsureRegistered();
    ThreadState& ts = Current();
    // The desktop counts as no parent, so a WS_CHILD window created on it fails below with
    // ERROR_TLW_WITH_WSCHILD.
    if (IsDesktop(parent)) parent = nullptr;
    const bool topLevelStyle = !(style & WS_CHILD);
    // The default in x decides for y as well; the y passed in is then ignored.
    if (x == CW_USEDEFAULT) {
        x = 0;
        y = 0;
    }
    if (width == CW_USEDEFAULT) {
        // A terminal program's default window takes the whole screen.
        SIZE screen = oslayer::gdi::ScreenSize();
        // The default in width also replaces height. On a screen 240 wide with x = 20 a top-level
        // window becomes 220 wide; a child gets 0 by 0.
        width = topLevelStyle ? screen.cx - x : 0;
        height = topLevelStyle ? screen.cy - y : 0;
    }
    HWND hwnd;
    {
        std::lock_guard<std::mutex> lock(UserLock());
        auto cls = FindClass(className, instance);
        if (!cls) {
            SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
            return nullptr;
        }
        auto w = std::make_shared<Window>();
        // A message-only window keeps a null parent and is told apart by this flag alone, which is
        // why TopLevelWindow tests both.
        if (parent == HWND_MESSAGE) {
            w->messageOnly = true;
        } else if (parent) {
            if (!Lookup(parent)) {
                SetLastError(ERROR_INVALID_WINDOW_HANDLE);
                return nullptr;
            }
            // The same argument means two things: a WS_CHILD window gets it as parent, any other
            // window gets its root as owner.
            if (style & WS_CHILD) {
                w->parent = parent;
            } else {
                w->owner = RootOf(parent);
            }
        } else if (style & WS_CHILD) {
            SetLastError(ERROR_TLW_WITH_WSCHILD);
            return nullptr;
        }
        w->threadId = ts.threadId;
        w->queue = ts.queue;
        w->cls = cls;
        // The window takes its own copy of the procedure, so a later SetClassLong with GCL_WNDPROC
        // leaves this field alone, and SetWindowLong can change it for one window.
        w->proc = cls->wc.lpfnWndProc;
        // Shown only once created, as ShowWindow would.
        w->style = style & ~WS_VISIBLE;
        w->exStyle = exStyle;
        // For a child the menu argument carries the control id.
        if (style & WS_CHILD) {
            w->id = reinterpret_cast<LONG_PTR>(menu);
        } else {
            w->menu = menu;
        }
        w->instance = instance;
        w->rect = RECT{x, y, x + width, y + height};
        // From here on the handle resolves, which the procedure needs while it handles
        // WM_NCCREATE.
        hwnd = Insert(std::move(w));
    }
    // The fields run height before width and y before x. The structure holds the resolved default
    // position and size, and the style as asked for, with WS_VISIBLE still in it.
    CREATESTRUCT cs{param, instance, menu, parent, height, width, y, x, static_cast<LONG>(style), windowName, className,
                    exStyle};
    // A zero answer refuses the window. WM_CREATE was never sent, so only the WM_NCDESTROY half of
    // the teardown runs.
    if (!CallProcedure(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
        if (IsWindow(hwnd)) FinishDestroy(hwnd);
        return nullptr;
    }
    if (!IsWindow(hwnd)) return nullptr;
    // After WM_CREATE the window may have children and owned windows, so a refusal goes through
    // the whole of DestroyWindow.
    if (CallProcedure(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow(hwnd);
        return nullptr;
    }
    if (!IsWindow(hwnd)) return nullptr;
    SIZE client;
    POINT origin;
    {
        // Size and position are read from the window again rather than taken from the arguments,
        // because the WM_CREATE handler may have moved or resized it.
        std::lock_guard<std::mutex> lock(UserLock());
        auto w = Lookup(hwnd);
        if (!w) return nullptr;
        client = ClientSize(*w);
        RECT rc = ClientScreenRect(*w);
        POINT parentOrigin = ParentOrigin(*w);
        // Screen coordinates turned into the parent's: a client area at screen x 30 with the
        // parent's origin at 20 gives 10.
        origin = POINT{rc.left - parentOrigin.x, rc.top - parentOrigin.y};
    }
    CallProcedure(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.cx, client.cy));
    // The SHORT casts keep negative positions readable: -5 travels as 0xFFFB and GET_X_LPARAM
    // gives -5 again.
    CallProcedure(hwnd, WM_MOVE, 0, MAKELPARAM(static_cast<SHORT>(origin.x), static_cast<SHORT>(origin.y)));
    if ((style & WS_VISIBLE) && IsWindow(hwnd)) ShowWindow(hwnd, SW_SHOW);
    if (!IsWindow(hwnd)) return nullptr;
    if (TopLevelWindow(hwnd)) shared::Publish();
    return hwnd;
}

// The order is owned windows, hiding, WM_DESTROY from the top down, WM_NCDESTROY from the bottom
// up, then publishing. Each step relies on the handle still resolving, up to the Erase in
// FinishDestroy.
BOOL DestroyWindow(HWND hwnd) {
    std::vector<HWND> owned;
    {
        std::lock_guard<std::mutex> lock(UserLock());
        auto w = Lookup(hwnd);
        if (!w) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        // As on Windows, only the owner thread destroys a window.
        if (w->threadId != GetCurrentThreadId()) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        // A nested call from a handler reports success and leaves the work to the outer call.
        if (w->destroying) return TRUE;
        // Handles are only collected here; destroying them inside the loop would lock UserLock a
        // second time.
        for (HWND other : AllWindows()) {
            auto o = Lookup(other);
            if (o && o->owner == hwnd) owned.push_back(other);
        }
    }
    // Owned windows go first; those of other threads are only released.
    for (HWND o : owned) {
        if (OwnerThreadOf(o) == GetCurrentThreadId()) {
            DestroyWindow(o);
        } else {
            std::lock_guard<std::mutex> lock(UserLock());
            // Without this the surviving window would keep the handle of a destroyed owner.
            if (auto w = Lookup(o)) w->owner = nullptr;
        }
    }
    // Asked now because the lookup fails once the window is erased, and the published list would
    // then stay out of date.
    const bool topLevel = TopLevelWindow(hwnd);
    HideForDestroy(hwnd);
    SendDestroy(hwnd);
    if (IsWindow(hwnd)) FinishDestroy(hwnd);
    if (topLevel) shared::Publish();
    return TRUE;
}

// True for the desktop, for windows of this process and for those other processes have published.
// The shared lookup runs after UserLock is released.
BOOL IsWindow(HWND hwnd) {
    if (IsDesktop(hwnd)) return TRUE;
    {
        std::lock_guard<std::mutex> lock(UserLock());
        if (Lookup(hwnd)) return TRUE;
    }
    return shared::FindOther(hwnd) ? TRUE : FALSE;
}

// Cases that go on to call other window functions copy what they need in a locked block and act
// after it; sending a message with UserLock held would deadlock as soon as a handler took it
// again.
LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_NCCREATE: {
        auto cs = reinterpret_cast<const CREATESTRUCT*>(lParam);
        if (cs && cs->lpszName && !IsAtomArgument(cs->lpszName)) {
            std::lock_guard<std::mutex> lock(UserLock());
            if (auto w = Lookup(hwnd)) w->text = cs->lpszName;
        }
        // CreateWindowEx goes on only with a nonzero answer, so a procedure that handles
        // WM_NCCREATE itself has to return one too.
        return TRUE;
    }
    case WM_CLOSE:
        DestroyWindow(hwnd);
        return 0;
    case WM_SETTEXT: {
        bool topLevel;
        {
            std::lock_guard<std::mutex> lock(UserLock());
            auto w = Lookup(hwnd);
            if (!w) return FALSE;
            auto text = reinterpret_cast<LPCWSTR>(lParam);
            // A null text clears the title instead of being read.
            w->text = text ? text : L"";
            topLevel = !w->parent && !w->messageOnly;
            // WS_CAPTION consists of WS_BORDER and WS_DLGFRAME, so the whole mask is compared; a
            // window with just a border has no title to redraw.
            if ((w->style & WS_CAPTION) == WS_CAPTION) InvalidateFrameLocked(*w);
        }
        // Other processes find top-level windows by their text.
        if (topLevel) shared::Publish();
        return TRUE;
    }
    case WM_GETTEXT: {
        std::lock_guard<std::mutex> lock(UserLock());
        auto w = Lookup(hwnd);
        // wParam is the buffer size with room for the null, as CopyText expects it.
        return w ? CopyText(w->text, reinterpret_cast<LPWSTR>(lParam), wParam) : 0;
    }
    case WM_GETTEXTLENGTH: {
        std::lock_guard<std::mutex> lock(UserLock());
        auto w = Lookup(hwnd);
        return w ? static_cast<LRESULT>(w->text.size()) : 0;
    }
    case WM_PAINT: {
        PAINTSTRUCT ps;
        // The empty BeginPaint and EndPaint pair validates the update region; without it WM_PAINT
        // would keep coming.
        if (BeginPaint(hwnd, &ps)) EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_ERASEBKGND: {
        HBRUSH brush = nullptr;
        SIZE size{};
        {
            std::lock_guard<std::mutex> lock(UserLock());
            auto w = Lookup(hwnd);
            if (!w) return 0;
            brush = w->cls->wc.hbrBackground;
            size = ClientSize(*w);
        }
        // Zero tells the sender that the background was not erased.
        if (!brush || !wParam) return 0;
        RECT rc{0, 0, size.cx, size.cy};
        FillRect(reinterpret_cast<HDC>(wParam), &rc, brush);
        return 1;
    }
    case WM_NCPAINT:
        DrawFrame(hwnd);
        return 0;
    case WM_WINDOWPOSCHANGED: {
        auto wp = reinterpret_cast<const WINDOWPOS*>(lParam);
        if (!wp) return 0;
        SIZE client;
        POINT origin;
        {
            std::lock_guard<std::mutex> lock(UserLock());
            auto w = Lookup(hwnd);
            if (!w) return 0;
            client = ClientSize(*w);
            RECT rc = ClientScreenRect(*w);
            POINT parentOrigin = ParentOrigin(*w);
            origin = POINT{rc.left - parentOrigin.x, rc.top - parentOrigin.y};
        }
        // WM_MOVE and WM_SIZE come from here, so a procedure that handles WM_WINDOWPOSCHANGED
        // without passing it on does not get them from this path. A pure move sends WM_MOVE only.
        if (!(wp->flags & SWP_NOMOVE)) {
            SendMessage(hwnd, WM_MOVE, 0, MAKELPARAM(static_cast<SHORT>(origin.x), static_cast<SHORT>(origin.y)));
        }
        if (!(wp->flags & SWP_NOSIZE)) SendMessage(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.cx, client.cy));
        return 0;
    }
    case WM_ACTIVATE: {
        bool stillActive;
        {
            std::lock_guard<std::mutex> lock(UserLock());
            stillActive = Ui().active == hwnd;
        }
        // The activation may have moved on before this message was handled; a window that lost it
        // must not pull the focus back.
        if (LOWORD(wParam) != WA_INACTIVE && stillActive) SetFocus(hwnd);
        return 0;
    }
    case WM_SETREDRAW: {
        std::lock_guard<std::mutex> lock(UserLock());
        if (auto w = Lookup(hwnd)) w->redrawOff = wParam == FALSE;
        return 0;
    }
    case WM_CANCELMODE:
        if (GetCapture() == hwnd) ReleaseCapture();
        return 0;
    case WM_NCHITTEST: {
        std::lock_guard<std::mutex> lock(UserLock());
        auto w = Lookup(hwnd);
        return w ? HitCodeLocked(*w, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}) : HTNOWHERE;
    }
    case WM_MOUSEACTIVATE:
    case WM_SETCURSOR: {
        // The parent has the first say.
        HWND parent = nullptr;
        HCURSOR cursor = nullptr;
        {
            std::lock_guard<std::mutex> lock(UserLock());
            auto w = Lookup(hwnd);
            if (!w) return 0;
            if (w->style & WS_CHILD) parent = w->parent;
            cursor = w->cls->wc.hCursor;
        }
        if (parent) {
            // A nonzero answer from the parent ends the matter. A parent that uses this default
            // asks its own parent in turn, so the outermost one decides first.
            if (LRESULT r = SendMessage(parent, msg, wParam, lParam)) return r;
        }
        if (msg == WM_MOUSEACTIVATE) return MA_ACTIVATE;
        // wParam names the window under the cursor and stays the same when the message is
        // forwarded, so a parent asked on behalf of its child does not set its own class cursor.
        if (LOWORD(lParam) == HTCLIENT && reinterpret_cast<HWND>(wParam) == hwnd && cursor) SetCursor(cursor);
        return FALSE;
    }
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
        return DefaultControlColor(msg, reinterpret_cast<HDC>(wParam));
    default:
        return 0;
    }
}

LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return proc ? proc(hwnd, msg, wParam, lParam) : 0;
}

LONG_PTR GetWindowLong(HWND hwnd, int index) {
    std::lock_guard<std::mutex> lock(UserLock());
    auto w = Lookup(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    switch (index) {
    case GWL_WNDPROC:
        return reinterpret_cast<LONG_PTR>(w->proc);
    case GWL_HINSTANCE:
        return reinterpret_cast<LONG_PTR>(w->instance);
    case GWL_HWNDPARENT:
        return reinterpret_cast<LONG_PTR>(w->parent ? w->parent : w->owner);
    case GWL_ID:
        return w->id;
    case GWL_STYLE:
        return static_cast<LONG_PTR>(w->style);
    case GWL_EXSTYLE:
        return static_cast<LONG_PTR>(w->exStyle);
    case GWL_USERDATA:
        return w->userData;
    default:
        if (!ValidExtraIndex(*w, index)) {
            SetLastError(ERROR_INVALID_INDEX);
            return 0;
        }
        auto it = w->extra.find(index);
        // An offset never written reads as 0, and reading it adds no entry.
        return it == w->extra.end() ? 0 : it->second;
    }
}

namespace {
// Stores the value and returns the old one under a single lock, without sending messages.
// SetWindowLong adds the style messages and the publishing around it.
LONG_PTR SetWindowLongCore(HWND hwnd, int index, LONG_PTR value) {
    std::lock_guard<std::mutex> lock(UserLock());
    auto w = Lookup(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    LONG_PTR old = 0;
    switch (index) {
    case GWL_WNDPROC:
        old = reinterpret_cast<LONG_PTR>(w->proc);
        w->proc = reinterpret_cast<WNDPROC>(value);
        break;
    case GWL_HINSTANCE:
        old = reinterpret_cast<LONG_PTR>(w->instance);
        w->instance = reinterpret_cast<HINSTANCE>(value);
        break;
    case GWL_HWNDPARENT: {
        // Sets the owner of a top-level window; a child keeps its parent.
        old = reinterpret_cast<LONG_PTR>(w->parent ? w->parent : w->owner);
        // For a child the value is ignored and the parent is returned as the old value.
        if (w->parent) break;
        HWND owner = reinterpret_cast<HWND>(value);
        if (owner && !Lookup(owner)) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        w->owner = owner ? RootOf(owner) : nullptr;
        // Naming one of the window's own children gives the window itself as root. If it owned
        // itself, DestroyWindow would find it among its owned windows and recurse.
        if (w->owner == hwnd) w->owner = nullptr;
        break;
    }
    case GWL_ID:
        old = w->id;
        w->id = value;
        break;
    case GWL_STYLE:
    case GWL_EXSTYLE: {
        // What the window shows may change with its frame and visibility.
        DWORD& field = index == GWL_STYLE ? w->style : w->exStyle;
        old = static_cast<LONG_PTR>(field);
        // Both insets are taken around the change. If they differ, the client area has changed
        // too, so the frame and the whole client area are repainted; equal insets add no repaint
        // here.
        const Insets before = FrameInsets(*w);
        Exposure exposure;
        field = static_cast<DWORD>(value);
        exposure.Expose();
        const Insets after = FrameInsets(*w);
        if (before.left != after.left || before.top != after.top || before.right != after.right ||
            before.bottom != after.bottom) {
            InvalidateFrameLocked(*w);
            InvalidateLocked(*w, oslayer::gdi::Region(RECT{0, 0, ClientSize(*w).cx, ClientSize(*w).cy}), true);
        }
        break;
    }
    case GWL_USERDATA:
        old = w->userData;
        w->userData = value;
        break;
    default:
        if (!ValidExtraIndex(*w, index)) {
            SetLastError(ERROR_INVALID_INDEX);
            return 0;
        }
        // The first write to an offset creates the entry as 0, so 0 is returned as the old value.
        old = w->extra[index];
        w->extra[index] = value;
        break;
    }
    return old;
}
}  // namespace

// Other indexes are stored directly. A style change is announced first, and the WM_STYLECHANGING
// handler may edit styleNew through the pointer; the edited value is what gets stored.
LONG_PTR SetWindowLong(HWND hwnd, int index, LONG_PTR value) {
    if (index != GWL_STYLE && index != GWL_EXSTYLE) return SetWindowLongCore(hwnd, index, value);
    STYLESTRUCT ss{static_cast<DWORD>(GetWindowLong(hwnd, index)), static_cast<DWORD>(value)};
    // GetWindowLong gives 0 both for a style of 0 and for a bad handle, so the handle is tested by
    // itself.
    if (!IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    SendMessage(hwnd, WM_STYLECHANGING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&ss));
    LONG_PTR old = SetWindowLongCore(hwnd, index, static_cast<LONG_PTR>(ss.styleNew));
    // Refreshed from the value actually replaced, as the handler may have changed the style in
    // between.
    ss.styleOld = static_cast<DWORD>(old);
    SendMessage(hwnd, WM_STYLECHANGED, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&ss));
    shared::PublishIfTopLevel(hwnd);
    return old;
}

// Looks in this process first, then among the published windows. On failure it returns 0 and
// leaves processId unwritten.
DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD processId) {
    {
        std::lock_guard<std::mutex> lock(UserLock());
        if (auto w = Lookup(hwnd)) {
            if (processId) *processId = GetCurrentProcessId();
            return w->threadId;
        }
    }
    if (auto other = shared::FindOther(hwnd)) {
        if (processId) *processId = other->pid;
        return other->tid;
    }
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
}

// The style bits decide: a window with neither WS_CHILD nor WS_POPUP gives null even if it has an
// owner, which GetWindowLong with GWL_HWNDPARENT still reports.
HWND GetParent(HWND hwnd) {
    std::lock_guard<std::mutex> lock(UserLock());
    auto w = Lookup(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    if (w->style & WS_CHILD) return w->parent;
    if (w->style & WS_POPUP) return w->owner;
    return nullptr;
}

int GetWindowText(HWND hwnd, LPWSTR buffer, int maxCount) {
    if (!buffer || maxCount <= 0) return 0;
    // Emptied first, so the buffer is a valid string on each failure after this.
    buffer[0] = 0;
    // A window of another process is answered from its published text, with no message sent; one
    // of this process is asked with WM_GETTEXT, so its procedure can supply the text.
    if (auto other = shared::FindOther(hwnd)) return CopyText(other->text, buffer, static_cast<size_t>(maxCount));
    if (!IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    return static_cast<int>(SendMessage(hwnd, WM_GETTEXT, static_cast<WPARAM>(maxCount),
                                        reinterpret_cast<LPARAM>(buffer)));
}

BOOL SetWindowText(HWND hwnd, LPCWSTR text) {
    if (!IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return SendMessage(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) ? TRUE : FALSE;
}

int GetClassName(HWND hwnd, LPWSTR buffer, int maxCount) {
    if (auto other = shared::FindOther(hwnd)) {
        // A negative count becomes 0 before the cast, which would otherwise make it a huge size.
        return CopyText(other->className, buffer, maxCount > 0 ? static_cast<size_t>(maxCount) : 0);
    }
    std::lock_guard<std::mutex> lock(UserLock());
    auto w = Lookup(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    return CopyText(w->cls->name, buffer, maxCount > 0 ? static_cast<size_t>(maxCount) : 0);
}

// A null argument matches everything. Windows of this process win over those of others, and
// UserLock is released before the shared list is read.
HWND FindWindow(LPCWSTR className, LPCWSTR windowName) {
    {
        std::lock_guard<std::mutex> lock(UserLock());
        for (HWND hwnd : TopLevel()) {
            auto w = Lookup(hwnd);
            if (!w) continue;
            if (className) {
                // An atom travels in the pointer value itself: 0xC003 passed as className is
                // compared with the class atom and never read as a string.
                bool match = IsAtomArgument(className)
                                 ? w->cls->atom == static_cast<ATOM>(reinterpret_cast<uintptr_t>(className))
                                 : SameName(w->cls->name, className);
                if (!match) continue;
            }
            if (windowName && !SameName(w->text, windowName)) continue;
            return hwnd;
        }
    }
    // Then the other processes of the device root.
    for (const auto& other : shared::OtherWindows()) {
        if (Matches(other, className, windowName)) return other.hwnd;
    }
    return nullptr;
}
