#include "window_class.h"

#include <algorithm>
#include <vector>

#include "oslayer/kernel.h"

namespace oslayer::window {
namespace {

constexpr ATOM kFirstAtom = 0xC000;

struct Classes {
    std::vector<std::shared_ptr<WindowClass>> list;
    std::vector<std::wstring> atoms;  // atom kFirstAtom + i
};

Classes& TheClasses() {
    static Classes* classes = new Classes;
    return *classes;
}

bool Matches(const WindowClass& c, LPCWSTR name) {
    if (IsAtomArgument(name)) return c.atom == static_cast<ATOM>(reinterpret_cast<uintptr_t>(name));
    return SameName(c.name, name);
}

std::shared_ptr<WindowClass> FindExact(LPCWSTR name, HINSTANCE instance) {
    for (auto& c : TheClasses().list) {
        if (c->wc.hInstance == instance && Matches(*c, name)) return c;
    }
    return nullptr;
}

}  // namespace

std::shared_ptr<WindowClass> FindClass(LPCWSTR name, HINSTANCE instance) {
    if (!name) return nullptr;
    if (auto c = FindExact(name, instance)) return c;
    for (auto& c : TheClasses().list) {
        if (Matches(*c, name)) return c;
    }
    return nullptr;
}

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
    c->wc.lpszClassName = c->name.c_str();
    TheClasses().list.push_back(c);
    return c->atom;
}

BOOL UnregisterClass(LPCWSTR className, HINSTANCE instance) {
    std::lock_guard<std::mutex> lock(UserLock());
    auto c = FindExact(className, instance);
    if (!c && !instance) c = FindClass(className, instance);
    if (!c) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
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
    std::lock_guard<std::mutex> lock(UserLock());
    auto c = FindClass(className, instance);
    if (!c) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    *wc = c->wc;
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
