// The window-class library's routing: which object handles a window's
// messages. Each bound window has a chain of routes (the object bound last
// on top); the window's procedure is WindowProc, which hands a message to
// the top route; an object passing a message on goes to the route beneath,
// and the bottom one to the procedure the window had before.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "oslayer/text.h"
#include "oslayer/winlib.h"
#include "window/dialog/dialog_internal.h"

namespace oslayer::winlib {

struct Route {
    HWND hwnd = nullptr;
    void* object = nullptr;  // null once the object is gone or detached
    const RouteHooks* hooks = nullptr;
    WNDPROC prev = nullptr;  // window routes: the procedure replaced
    bool dialog = false;
    int depth = 0;  // messages of this route being handled right now
    bool destroyed = false;  // WM_NCDESTROY has been through
    bool ncDestroyPassed = false;  // ... and went on beneath
    bool finished = false;
    bool finalQueued = false;
    uint64_t destroyedOrder = 0;  // when WM_NCDESTROY was through, on its thread
};

namespace {

struct Record {
    WNDPROC base = nullptr;  // beneath the bottom route
    std::vector<std::shared_ptr<Route>> chain;  // bottom first
    std::shared_ptr<Route> dialog;
};

struct Table {
    std::mutex mutex;
    std::unordered_map<HWND, Record> windows;
    // Routes whose object still holds them.
    std::unordered_map<Route*, std::shared_ptr<Route>> live;
    // Super procedures of the classes registered here, by lower-case name.
    std::unordered_map<std::wstring, WNDPROC> classSupers;
};

// Never destroyed: windows may outlive static destruction.
Table& TheTable() {
    static Table* table = new Table;
    return *table;
}

struct PendingBinding {
    void* object = nullptr;
    const RouteHooks* hooks = nullptr;
    WNDPROC super = nullptr;
    std::wstring className;  // lower case; empty for dialogs
    bool active = false;
};

thread_local std::vector<PendingBinding> tPendingWindows;
thread_local std::vector<PendingBinding> tPendingDialogs;

// A route that passed a message to a foreign procedure sitting between two
// routes: when that procedure calls WindowProc back, the message continues
// beneath this route instead of starting at the top again.
struct SuperCall {
    HWND hwnd;
    Route* from;
    bool consumed;
};
thread_local std::vector<SuperCall> tSuperCalls;

std::wstring Lower(std::wstring s) {
    for (auto& c : s) {
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    }
    return s;
}

std::wstring ClassOf(HWND hwnd) {
    wchar_t name[256] = {};
    const int n = GetClassName(hwnd, name, 256);
    return n > 0 ? Lower(std::wstring(name, static_cast<size_t>(n))) : std::wstring();
}

LRESULT CALLBACK PlainDefProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return ::DefWindowProc(hwnd, msg, wParam, lParam);
}

// What a window of a class registered here does without a route.
WNDPROC ClassSuper(HWND hwnd) {
    const std::wstring name = ClassOf(hwnd);
    Table& t = TheTable();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.classSupers.find(name);
    return it != t.classSupers.end() && it->second ? it->second : PlainDefProc;
}

ptrdiff_t IndexOf(const Record& rec, const Route* r) {
    for (size_t i = 0; i < rec.chain.size(); ++i)
        if (rec.chain[i].get() == r) return static_cast<ptrdiff_t>(i);
    return -1;
}

// Takes chain[index] out, keeping what the routes around it pass to.
// Caller holds the table lock.
void RemoveFromChainLocked(Table& t, HWND hwnd, Record& rec, size_t index) {
    std::shared_ptr<Route> r = rec.chain[index];
    const bool top = index + 1 == rec.chain.size();
    WNDPROC current = reinterpret_cast<WNDPROC>(GetWindowLong(hwnd, GWL_WNDPROC));
    if (!top) {
        // The route above passed to this one; now to what this one passed to.
        Route* above = rec.chain[index + 1].get();
        if (above->prev == WindowProc) above->prev = r->prev;
    } else if (current == WindowProc && r->prev && r->prev != WindowProc) {
        SetWindowLong(hwnd, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(r->prev));
        current = r->prev;
    }
    rec.chain.erase(rec.chain.begin() + static_cast<ptrdiff_t>(index));
    // A foreign procedure left on top may still call WindowProc beneath it:
    // the record stays to take it on to the original procedure.
    const bool foreignOnTop = current != WindowProc && current != rec.base && IsWindow(hwnd);
    if (rec.chain.empty() && !rec.dialog && !foreignOnTop) t.windows.erase(hwnd);
}

// The window is gone (WM_NCDESTROY): the route leaves the table.
void DropDestroyedLocked(Table& t, Route* r) {
    auto it = t.windows.find(r->hwnd);
    if (it == t.windows.end()) return;
    Record& rec = it->second;
    if (r->dialog) {
        if (rec.dialog.get() == r) rec.dialog.reset();
    } else {
        const ptrdiff_t i = IndexOf(rec, r);
        if (i >= 0) rec.chain.erase(rec.chain.begin() + i);
    }
    if (rec.chain.empty() && !rec.dialog) t.windows.erase(it);
}

// Messages being handled on this thread by bound objects, innermost last.
thread_local std::vector<Route*> tFrames;
// Destroyed routes whose objects are still to be told.
thread_local std::vector<std::shared_ptr<Route>> tPendingFinals;
thread_local bool tRunningFinals = false;
thread_local uint64_t tDestroyedCount = 0;

struct Frame {
    explicit Frame(const std::shared_ptr<Route>& r) : route(r) {
        ++route->depth;
        tFrames.push_back(route.get());
    }
    ~Frame() {
        tFrames.pop_back();
        --route->depth;
    }
    const std::shared_ptr<Route>& route;
};

// A handler of a window that is already gone is still running further out
// (a control forwarding a key to the view that closed on it): the objects
// that may own it must wait for it.
bool DestroyedFrameActive() {
    for (Route* f : tFrames)
        if (f->destroyed && !f->finished) return true;
    return false;
}

void Finalize(const std::shared_ptr<Route>& r) {
    r->finished = true;
    void* object = r->object;
    r->object = nullptr;
    {
        Table& t = TheTable();
        std::lock_guard<std::mutex> lock(t.mutex);
        t.live.erase(r.get());
    }
    // Last thing done with the route's object: it may delete itself.
    if (object && r->hooks && r->hooks->final) r->hooks->final(object, r->hwnd);
}

void RunPendingFinals() {
    if (tRunningFinals) return;  // the loop further out takes the new ones
    tRunningFinals = true;
    while (!tPendingFinals.empty() && !DestroyedFrameActive()) {
        // Children went before their parents: they are told first.
        auto next = std::min_element(tPendingFinals.begin(), tPendingFinals.end(),
                                     [](const auto& a, const auto& b) { return a->destroyedOrder < b->destroyedOrder; });
        std::shared_ptr<Route> r = *next;
        tPendingFinals.erase(next);
        if (!r->finished) Finalize(r);
    }
    tRunningFinals = false;
}

// A destroyed route's object is detached and told once no message of it,
// nor of another destroyed window, is being handled on this thread; in the
// order the windows went.
void FinishIfDone(const std::shared_ptr<Route>& r) {
    if (r->destroyed && r->depth == 0 && !r->finished && !r->finalQueued) {
        r->finalQueued = true;
        tPendingFinals.push_back(r);
    }
    RunPendingFinals();
}

// After a message has been through the route: WM_NCDESTROY takes it out of
// the table, and its object is told when nothing of it runs any more.
void AfterMessage(const std::shared_ptr<Route>& r, UINT msg) {
    if (msg == WM_NCDESTROY && !r->destroyed) {
        r->destroyed = true;
        r->destroyedOrder = ++tDestroyedCount;
        Table& t = TheTable();
        std::lock_guard<std::mutex> lock(t.mutex);
        DropDestroyedLocked(t, r.get());
    }
    FinishIfDone(r);
}

LRESULT DispatchWindow(const std::shared_ptr<Route>& r, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    {
        Frame frame(r);
        BOOL handled = FALSE;
        if (r->object && !r->destroyed) handled = r->hooks->process(r->object, hwnd, msg, wParam, lParam, result);
        if (!handled) {
            result = CallSuper(r.get(), msg, wParam, lParam);
        } else if (msg == WM_NCDESTROY && !r->ncDestroyPassed) {
            // Whatever the map did, the procedures beneath must see the end.
            CallSuper(r.get(), msg, wParam, lParam);
        }
    }
    AfterMessage(r, msg);
    return result;
}

std::shared_ptr<Route> BindPendingWindow(HWND hwnd) {
    if (tPendingWindows.empty() || !tPendingWindows.back().active) return nullptr;
    PendingBinding& p = tPendingWindows.back();
    if (ClassOf(hwnd) != p.className) return nullptr;
    auto r = std::make_shared<Route>();
    r->hwnd = hwnd;
    r->object = p.object;
    r->hooks = p.hooks;
    r->prev = p.super && p.super != WindowProc ? p.super : PlainDefProc;
    p.active = false;
    {
        Table& t = TheTable();
        std::lock_guard<std::mutex> lock(t.mutex);
        Record& rec = t.windows[hwnd];
        if (rec.chain.empty()) rec.base = r->prev;
        rec.chain.insert(rec.chain.begin(), r);
        t.live[r.get()] = r;
    }
    if (r->hooks->attach) r->hooks->attach(r->object, hwnd, r.get());
    return r;
}

}  // namespace

LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    std::shared_ptr<Route> r;
    WNDPROC base = nullptr;
    bool known = false;
    {
        Table& t = TheTable();
        std::lock_guard<std::mutex> lock(t.mutex);
        auto it = t.windows.find(hwnd);
        if (it != t.windows.end() && (!it->second.chain.empty() || it->second.base)) {
            known = true;
            Record& rec = it->second;
            base = rec.base;
            Route* from = nullptr;
            if (!tSuperCalls.empty() && tSuperCalls.back().hwnd == hwnd && !tSuperCalls.back().consumed) {
                from = tSuperCalls.back().from;
                tSuperCalls.back().consumed = true;
            }
            const ptrdiff_t i = from ? IndexOf(rec, from) : -1;
            if (i > 0) {
                r = rec.chain[static_cast<size_t>(i) - 1];
            } else if (i < 0 && !rec.chain.empty()) {
                r = rec.chain.back();
            }
        }
    }
    if (r) return DispatchWindow(r, hwnd, msg, wParam, lParam);
    if (known && base && base != WindowProc) {
        if (msg == WM_NCDESTROY) {
            // Nothing bound any more: the record only led to the original procedure.
            Table& t = TheTable();
            std::lock_guard<std::mutex> lock(t.mutex);
            auto it = t.windows.find(hwnd);
            if (it != t.windows.end() && it->second.chain.empty() && !it->second.dialog) t.windows.erase(it);
        }
        return CallWindowProc(base, hwnd, msg, wParam, lParam);
    }
    if (!known) {
        r = BindPendingWindow(hwnd);
        if (r) return DispatchWindow(r, hwnd, msg, wParam, lParam);
    }
    return CallWindowProc(ClassSuper(hwnd), hwnd, msg, wParam, lParam);
}

INT_PTR DialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    std::shared_ptr<Route> r;
    {
        Table& t = TheTable();
        std::lock_guard<std::mutex> lock(t.mutex);
        auto it = t.windows.find(hwnd);
        if (it != t.windows.end()) r = it->second.dialog;
    }
    if (!r) {
        if (tPendingDialogs.empty() || !tPendingDialogs.back().active) return FALSE;
        PendingBinding& p = tPendingDialogs.back();
        r = std::make_shared<Route>();
        r->hwnd = hwnd;
        r->object = p.object;
        r->hooks = p.hooks;
        r->dialog = true;
        p.active = false;
        {
            Table& t = TheTable();
            std::lock_guard<std::mutex> lock(t.mutex);
            t.windows[hwnd].dialog = r;
            t.live[r.get()] = r;
        }
        if (r->hooks->attach) r->hooks->attach(r->object, hwnd, r.get());
    }
    LRESULT result = 0;
    BOOL handled = FALSE;
    {
        Frame frame(r);
        if (r->object && !r->destroyed) handled = r->hooks->process(r->object, hwnd, msg, wParam, lParam, result);
    }
    AfterMessage(r, msg);
    if (!handled) return FALSE;
    if (oslayer::dialog::ResultIsReturned(msg)) return result;
    if (IsWindow(hwnd)) SetWindowLong(hwnd, DWL_MSGRESULT, result);
    return TRUE;
}

Route* Subclass(HWND hwnd, void* object, const RouteHooks* hooks, WNDPROC* previous) {
    if (previous) *previous = nullptr;
    if (!hwnd || !object || !hooks || !hooks->process || !IsWindow(hwnd)) return nullptr;
    auto r = std::make_shared<Route>();
    r->hwnd = hwnd;
    r->object = object;
    r->hooks = hooks;
    Table& t = TheTable();
    WNDPROC effective = nullptr;
    {
        std::lock_guard<std::mutex> lock(t.mutex);
        const auto current = reinterpret_cast<WNDPROC>(GetWindowLong(hwnd, GWL_WNDPROC));
        if (!current) return nullptr;
        Record& rec = t.windows[hwnd];
        if (rec.chain.empty() && !rec.base) {
            // A window of a class registered here has no procedure of its own
            // to go back to: what its class would do without a route.
            rec.base = current == WindowProc ? nullptr : current;
        }
        r->prev = current;
        rec.chain.push_back(r);
        t.live[r.get()] = r;
        if (current != WindowProc) SetWindowLong(hwnd, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(WindowProc));
        effective = current != WindowProc ? current : (rec.base ? rec.base : nullptr);
    }
    if (!effective) {
        effective = ClassSuper(hwnd);
        std::lock_guard<std::mutex> lock(t.mutex);
        auto it = t.windows.find(hwnd);
        if (it != t.windows.end() && !it->second.base) it->second.base = effective;
    }
    if (previous) *previous = effective;
    return r.get();
}

BOOL Unsubclass(Route* route, BOOL force) {
    if (!route) return FALSE;
    Table& t = TheTable();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto live = t.live.find(route);
    if (live == t.live.end() || route->dialog) return FALSE;
    std::shared_ptr<Route> r = live->second;
    auto it = t.windows.find(r->hwnd);
    const ptrdiff_t i = it != t.windows.end() ? IndexOf(it->second, route) : -1;
    if (i >= 0) {
        Record& rec = it->second;
        const bool top = static_cast<size_t>(i) + 1 == rec.chain.size();
        const auto current = reinterpret_cast<WNDPROC>(GetWindowLong(r->hwnd, GWL_WNDPROC));
        // Someone else's procedure on top would be cut off from the rest.
        if (top && current != WindowProc && IsWindow(r->hwnd) && !force) return FALSE;
        RemoveFromChainLocked(t, r->hwnd, rec, static_cast<size_t>(i));
    }
    r->object = nullptr;
    r->finished = true;
    t.live.erase(live);
    return TRUE;
}

void Forget(Route* route) {
    if (!route) return;
    Table& t = TheTable();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto live = t.live.find(route);
    if (live == t.live.end()) return;
    std::shared_ptr<Route> r = live->second;
    r->object = nullptr;
    r->finished = true;
    t.live.erase(live);
    if (r->dialog) return;  // stays bound to nothing until the dialog goes
    auto it = t.windows.find(r->hwnd);
    if (it == t.windows.end()) return;
    const ptrdiff_t i = IndexOf(it->second, route);
    if (i >= 0) RemoveFromChainLocked(t, r->hwnd, it->second, static_cast<size_t>(i));
}

LRESULT CallSuper(Route* route, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (!route || route->dialog) return 0;
    // After WM_NCDESTROY there is nothing left beneath to call.
    if (route->destroyed) return 0;
    const HWND hwnd = route->hwnd;
    if (msg == WM_NCDESTROY) route->ncDestroyPassed = true;
    std::shared_ptr<Route> below;
    WNDPROC next = route->prev;
    bool middle = false;
    {
        Table& t = TheTable();
        std::lock_guard<std::mutex> lock(t.mutex);
        next = route->prev;
        auto it = t.windows.find(hwnd);
        if (it != t.windows.end()) {
            Record& rec = it->second;
            const ptrdiff_t i = IndexOf(rec, route);
            if (next == WindowProc) {
                if (i > 0) {
                    below = rec.chain[static_cast<size_t>(i) - 1];
                } else if (i < 0 && !rec.chain.empty()) {
                    // Taken out while handling this message: the rest of the chain.
                    below = rec.chain.back();
                } else {
                    next = rec.base;
                }
            } else {
                // Anything but the original procedure may lead back to WindowProc.
                middle = i >= 0 && next != rec.base;
            }
        } else if (next == WindowProc) {
            next = nullptr;
        }
    }
    if (below) return DispatchWindow(below, hwnd, msg, wParam, lParam);
    if (!next || next == WindowProc) next = ClassSuper(hwnd);
    if (!middle) return CallWindowProc(next, hwnd, msg, wParam, lParam);
    tSuperCalls.push_back({hwnd, route, false});
    const LRESULT result = CallWindowProc(next, hwnd, msg, wParam, lParam);
    tSuperCalls.pop_back();
    return result;
}

void BeginCreate(void* object, const RouteHooks* hooks, WNDPROC super, LPCWSTR className) {
    PendingBinding p;
    p.object = object;
    p.hooks = hooks;
    p.super = super;
    p.className = Lower(className ? className : L"");
    p.active = object && hooks && className;
    tPendingWindows.push_back(std::move(p));
}

void EndCreate() {
    if (!tPendingWindows.empty()) tPendingWindows.pop_back();
}

void BeginDialog(void* object, const RouteHooks* hooks) {
    PendingBinding p;
    p.object = object;
    p.hooks = hooks;
    p.active = object && hooks;
    tPendingDialogs.push_back(std::move(p));
}

void EndDialogBinding() {
    if (!tPendingDialogs.empty()) tPendingDialogs.pop_back();
}

size_t RouteCount() {
    Table& t = TheTable();
    std::lock_guard<std::mutex> lock(t.mutex);
    return t.live.size();
}

// Registration of CWndClassInfo classes (used by winlib's class code).
void RememberClassSuper(LPCWSTR className, WNDPROC super) {
    Table& t = TheTable();
    std::lock_guard<std::mutex> lock(t.mutex);
    t.classSupers[Lower(className)] = super;
}

}  // namespace oslayer::winlib
