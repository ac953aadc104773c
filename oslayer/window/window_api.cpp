// Creating and destroying windows, their procedures, longs and texts.
#include <algorithm>
#include <cstring>

#include "message_queue.h"
#include "window_class.h"

using namespace oslayer;
using namespace oslayer::window;

namespace {

// With UserLock held: the top-level window a window belongs to.
HWND RootOf(HWND hwnd) {
    auto w = Lookup(hwnd);
    while (w && w->parent) {
        auto up = Lookup(w->parent);
        if (!up) break;
        w = up;
    }
    return w ? w->hwnd : nullptr;
}

std::vector<HWND> ChildrenOf(HWND hwnd) {
    std::lock_guard<std::mutex> lock(UserLock());
    auto w = Lookup(hwnd);
    return w ? w->children : std::vector<HWND>{};
}

DWORD OwnerThreadOf(HWND hwnd) {
    std::lock_guard<std::mutex> lock(UserLock());
    auto w = Lookup(hwnd);
    return w ? w->threadId : 0;
}

// WM_DESTROY goes to a window before its children, so a parent can still
// reach its children while it handles it.
void SendDestroy(HWND hwnd) {
    {
        std::lock_guard<std::mutex> lock(UserLock());
        auto w = Lookup(hwnd);
        if (!w || w->destroying) return;
        w->destroying = true;
    }
    CallProcedure(hwnd, WM_DESTROY, 0, 0);
    const DWORD self = GetCurrentThreadId();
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
        if (OwnerThreadOf(child) == self) FinishDestroy(child);
    }
    CallProcedure(hwnd, WM_NCDESTROY, 0, 0);
    std::lock_guard<std::mutex> lock(UserLock());
    Erase(hwnd);
}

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
    return index >= 0 && static_cast<size_t>(index) + sizeof(LONG) <= static_cast<size_t>(w.cls->wc.cbWndExtra);
}

}  // namespace

HWND CreateWindowEx(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                    int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
    ThreadState& ts = Current();
    HWND hwnd;
    {
        std::lock_guard<std::mutex> lock(UserLock());
        auto cls = FindClass(className, instance);
        if (!cls) {
            SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
            return nullptr;
        }
        auto w = std::make_shared<Window>();
        if (parent == HWND_MESSAGE) {
            w->messageOnly = true;
        } else if (parent) {
            if (!Lookup(parent)) {
                SetLastError(ERROR_INVALID_WINDOW_HANDLE);
                return nullptr;
            }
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
        w->proc = cls->wc.lpfnWndProc;
        w->style = style;
        w->exStyle = exStyle;
        if (style & WS_CHILD) {
            w->id = reinterpret_cast<LONG_PTR>(menu);
        } else {
            w->menu = menu;
        }
        w->instance = instance;
        w->rect = RECT{x, y, x + width, y + height};
        hwnd = Insert(std::move(w));
    }
    CREATESTRUCT cs{param, instance, menu, parent, height, width, y, x, static_cast<LONG>(style), windowName, className,
                    exStyle};
    if (!CallProcedure(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
        if (IsWindow(hwnd)) FinishDestroy(hwnd);
        return nullptr;
    }
    if (!IsWindow(hwnd)) return nullptr;
    if (CallProcedure(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow(hwnd);
        return nullptr;
    }
    return IsWindow(hwnd) ? hwnd : nullptr;
}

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
        if (w->destroying) return TRUE;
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
            if (auto w = Lookup(o)) w->owner = nullptr;
        }
    }
    SendDestroy(hwnd);
    if (IsWindow(hwnd)) FinishDestroy(hwnd);
    return TRUE;
}

BOOL IsWindow(HWND hwnd) {
    std::lock_guard<std::mutex> lock(UserLock());
    return Lookup(hwnd) != nullptr;
}

LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_NCCREATE: {
        auto cs = reinterpret_cast<const CREATESTRUCT*>(lParam);
        if (cs && cs->lpszName && !IsAtomArgument(cs->lpszName)) {
            std::lock_guard<std::mutex> lock(UserLock());
            if (auto w = Lookup(hwnd)) w->text = cs->lpszName;
        }
        return TRUE;
    }
    case WM_CLOSE:
        DestroyWindow(hwnd);
        return 0;
    case WM_SETTEXT: {
        std::lock_guard<std::mutex> lock(UserLock());
        auto w = Lookup(hwnd);
        if (!w) return FALSE;
        auto text = reinterpret_cast<LPCWSTR>(lParam);
        w->text = text ? text : L"";
        return TRUE;
    }
    case WM_GETTEXT: {
        std::lock_guard<std::mutex> lock(UserLock());
        auto w = Lookup(hwnd);
        return w ? CopyText(w->text, reinterpret_cast<LPWSTR>(lParam), wParam) : 0;
    }
    case WM_GETTEXTLENGTH: {
        std::lock_guard<std::mutex> lock(UserLock());
        auto w = Lookup(hwnd);
        return w ? static_cast<LRESULT>(w->text.size()) : 0;
    }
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
        return it == w->extra.end() ? 0 : it->second;
    }
}

LONG_PTR SetWindowLong(HWND hwnd, int index, LONG_PTR value) {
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
        if (w->parent) break;
        HWND owner = reinterpret_cast<HWND>(value);
        if (owner && !Lookup(owner)) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        w->owner = owner ? RootOf(owner) : nullptr;
        if (w->owner == hwnd) w->owner = nullptr;
        break;
    }
    case GWL_ID:
        old = w->id;
        w->id = value;
        break;
    case GWL_STYLE:
        old = static_cast<LONG_PTR>(w->style);
        w->style = static_cast<DWORD>(value);
        break;
    case GWL_EXSTYLE:
        old = static_cast<LONG_PTR>(w->exStyle);
        w->exStyle = static_cast<DWORD>(value);
        break;
    case GWL_USERDATA:
        old = w->userData;
        w->userData = value;
        break;
    default:
        if (!ValidExtraIndex(*w, index)) {
            SetLastError(ERROR_INVALID_INDEX);
            return 0;
        }
        old = w->extra[index];
        w->extra[index] = value;
        break;
    }
    return old;
}

DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD processId) {
    std::lock_guard<std::mutex> lock(UserLock());
    auto w = Lookup(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    if (processId) *processId = GetCurrentProcessId();
    return w->threadId;
}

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
    buffer[0] = 0;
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
    std::lock_guard<std::mutex> lock(UserLock());
    auto w = Lookup(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    return CopyText(w->cls->name, buffer, maxCount > 0 ? static_cast<size_t>(maxCount) : 0);
}

HWND FindWindow(LPCWSTR className, LPCWSTR windowName) {
    std::lock_guard<std::mutex> lock(UserLock());
    for (HWND hwnd : TopLevel()) {
        auto w = Lookup(hwnd);
        if (!w) continue;
        if (className) {
            bool match = IsAtomArgument(className)
                             ? w->cls->atom == static_cast<ATOM>(reinterpret_cast<uintptr_t>(className))
                             : SameName(w->cls->name, className);
            if (!match) continue;
        }
        if (windowName && !SameName(w->text, windowName)) continue;
        return hwnd;
    }
    return nullptr;
}
