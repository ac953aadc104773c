/*
 * Keeps the process's table of window classes and the list of names behind their atoms, both
 * guarded by UserLock. Registering a class copies its description into a shared WindowClass, which
 * windows then hold on to and lookups find by name or atom. Registered window messages draw their
 * numbers from the same name list. The standard controls are registered once, on first need, and
 * this has to happen before UserLock is taken because their registration takes it too.
 */
#include "window_class.h"

#include <algorithm>
#include <vector>

#include "manager.h"
#include "oslayer/devicesim.h"
#include "oslayer/kernel.h"

// Until the standard controls are linked in there are none to register.
namespace oslayer::controls {
// A weak definition: the linker prefers a normal one when the controls are part of the program.
__attribute__((weak)) void RegisterAll() {}
}  // namespace oslayer::controls

namespace oslayer::window {
namespace {
// Kept per thread, so only the registering thread skips ahead; other threads wait in call_once
// until the controls are there.
thread_local bool t_registeringControls = false;
}  // namespace

void EnsureControlClasses() {
    // The controls register with RegisterClass, which may ask for class
    // information again on this thread.
    if (t_registeringControls) return;
    // Entering call_once again for the same flag from inside its own callback would deadlock,
    // which the test above prevents.
    static std::once_flag once;
    std::call_once(once, [] {
        // The simulated terminal comes up with the window system, so the
        // power manager's idle timer runs from the start (input resets it).
        oslayer::devicesim::Boot();
        t_registeringControls = true;
        oslayer::controls::RegisterAll();
        t_registeringControls = false;
    });
}
}  // namespace oslayer::window

namespace oslayer::window {
namespace {

// AddAtom hands out 0xC000 to 0xFFFF, the range Windows uses for string atoms and registered
// messages.
constexpr ATOM kFirstAtom = 0xC000;

struct Classes {
    std::vector<std::shared_ptr<WindowClass>> list;
    std::vector<std::wstring> atoms;  // atom kFirstAtom + i
};

// The table is never deleted, so it stays usable while other static objects are destroyed at exit.
Classes& TheClasses() {
    static Classes* classes = new Classes;
    return *classes;
}

bool Matches(const WindowClass& c, LPCWSTR name) {
    if (IsAtomArgument(name)) return c.atom == static_cast<ATOM>(reinterpret_cast<uintptr_t>(name));
    return SameName(c.name, name);
}

// The instance has to be equal, so two instances can each register a class of the same name.
std::shared_ptr<WindowClass> FindExact(LPCWSTR name, HINSTANCE instance) {
    for (auto& c : TheClasses().list) {
        if (c->wc.hInstance == instance && Matches(*c, name)) return c;
    }
    return nullptr;
}

}  // namespace

// Prefers the caller's own instance, then takes the earliest registered class of that name from
// any other. The callers hold UserLock.
std::shared_ptr<WindowClass> FindClass(LPCWSTR name, HINSTANCE instance) {
    if (!name) return nullptr;
    if (auto c = FindExact(name, instance)) return c;
    for (auto& c : TheClasses().list) {
        if (Matches(*c, name)) return c;
    }
    return nullptr;
}

// A known name gives its old atom again, so entries must never be removed or reordered: the
// position is the number. The third name gets 0xC002. The list is full at 0x10000 - 0xC000 = 16384
// names, and 0 then means failure.
ATOM AddAtom(const std::wstring& name) {
    if (name.empty()) return 0;
    auto& atoms = TheClasses().atoms;
    for (size_t i = 0; i < atoms.size(); ++i) {
        if (SameName(atoms[i], name.c_str())) return static_cast<ATOM>(kFirstAtom + i);
    }
    if (atoms.size() >= 0x10000u - kFirstAtom) return 0;
    atoms.push_back(name);
    return static_cast<ATOM>(kFirstAtom + atoms.size() - 1);
}

}  // namespace oslayer::window

using namespace oslayer::window;

ATOM RegisterClass(const WNDCLASS* wc) {
    if (!wc || !wc->lpfnWndProc || !wc->lpszClassName || IsAtomArgument(wc->lpszClassName) ||
        !wc->lpszClassName[0] || wc->cbWndExtra < 0 || wc->cbClsExtra < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::lock_guard<std::mutex> lock(UserLock());
    if (FindExact(wc->lpszClassName, wc->hInstance)) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    auto c = std::make_shared<WindowClass>();
    c->name = wc->lpszClassName;
    c->atom = AddAtom(c->name);
    if (!c->atom) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    c->wc = *wc;
    // Points at the class's own copy of the name, since the caller's string may not outlive this
    // call.
    c->wc.lpszClassName = c->name.c_str();
    TheClasses().list.push_back(c);
    return c->atom;
}

BOOL UnregisterClass(LPCWSTR className, HINSTANCE instance) {
    std::lock_guard<std::mutex> lock(UserLock());
    auto c = FindExact(className, instance);
    // Without an instance, a class of that name from any instance will do.
    if (!c && !instance) c = FindClass(className, instance);
    if (!c) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    // A class still in use stays registered. Its atom outlives it in any case, so registering the
    // name again gives the same number.
    if (c->windows > 0) {
        SetLastError(ERROR_CLASS_HAS_WINDOWS);
        return FALSE;
    }
    auto& list = TheClasses().list;
    list.erase(std::remove(list.begin(), list.end(), c), list.end());
    return TRUE;
}

BOOL GetClassInfo(HINSTANCE instance, LPCWSTR className, WNDCLASS* wc) {
    if (!wc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Must come before the lock: registering the controls calls RegisterClass, which locks
    // UserLock itself.
    EnsureControlClasses();
    std::lock_guard<std::mutex> lock(UserLock());
    auto c = FindClass(className, instance);
    if (!c) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    *wc = c->wc;
    // The caller gets back its own pointer, not one into the table that would dangle after
    // UnregisterClass.
    wc->lpszClassName = className;
    return TRUE;
}

UINT RegisterWindowMessage(LPCWSTR name) {
    if (!name || !name[0]) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::lock_guard<std::mutex> lock(UserLock());
    ATOM atom = AddAtom(name);
    if (!atom) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return atom;
}

DWORD_PTR GetClassLong(HWND hwnd, int index) {
    std::lock_guard<std::mutex> lock(UserLock());
    auto w = Lookup(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    const WNDCLASS& wc = w->cls->wc;
    switch (index) {
    case GCL_HBRBACKGROUND: return reinterpret_cast<DWORD_PTR>(wc.hbrBackground);
    case GCL_STYLE: return wc.style;
    case GCL_WNDPROC: return reinterpret_cast<DWORD_PTR>(wc.lpfnWndProc);
    case GCL_CBWNDEXTRA: return static_cast<DWORD_PTR>(wc.cbWndExtra);
    default:
        SetLastError(ERROR_INVALID_INDEX);
        return 0;
    }
}

// Changes the class, not one window. A new brush shows at the next default erase of its existing
// windows, while a new procedure reaches only windows created later, as each copied its procedure
// at creation. GCL_CBWNDEXTRA can be read but not set.
DWORD_PTR SetClassLong(HWND hwnd, int index, LONG_PTR value) {
    std::lock_guard<std::mutex> lock(UserLock());
    auto w = Lookup(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    WNDCLASS& wc = w->cls->wc;
    DWORD_PTR old = 0;
    switch (index) {
    case GCL_HBRBACKGROUND:
        old = reinterpret_cast<DWORD_PTR>(wc.hbrBackground);
        wc.hbrBackground = reinterpret_cast<HBRUSH>(value);
        break;
    case GCL_STYLE:
        old = wc.style;
        wc.style = static_cast<UINT>(value);
        break;
    case GCL_WNDPROC:
        old = reinterpret_cast<DWORD_PTR>(wc.lpfnWndProc);
        wc.lpfnWndProc = reinterpret_cast<WNDPROC>(value);
        break;
    default:
        SetLastError(ERROR_INVALID_INDEX);
        return 0;
    }
    return old;
}
