// Internal to the layer: the process's window table. Every window, class and
// queue of the window manager is guarded by the one user lock; window
// procedures are never called with it held.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "oslayer/message.h"

namespace oslayer::window {

class MessageQueue;

std::mutex& UserLock();

struct WindowClass {
    std::wstring name;
    ATOM atom = 0;
    WNDCLASS wc{};  // lpszClassName points into `name`
    int windows = 0;
};

struct Window {
    HWND hwnd = nullptr;
    DWORD threadId = 0;
    std::shared_ptr<MessageQueue> queue;  // the creating thread's queue
    std::shared_ptr<WindowClass> cls;
    WNDPROC proc = nullptr;
    DWORD style = 0;
    DWORD exStyle = 0;
    HWND parent = nullptr;  // set for WS_CHILD windows only
    HWND owner = nullptr;   // top-level windows only
    bool messageOnly = false;
    LONG_PTR id = 0;
    HMENU menu = nullptr;
    HINSTANCE instance = nullptr;
    LONG_PTR userData = 0;
    std::wstring text;
    RECT rect{};  // as created, in the parent's client coordinates
    std::map<int, LONG_PTR> extra;  // cbWndExtra slots by byte offset
    // Children in z-order, top first. New children go to the bottom, so
    // z-order from the top is creation order (dialog tab order relies on it).
    std::vector<HWND> children;
    bool destroying = false;  // WM_DESTROY has been sent
};

// All of these expect UserLock held.
std::shared_ptr<Window> Lookup(HWND hwnd);
HWND Insert(std::shared_ptr<Window> window);
// Unlinks the window, drops what its queue still holds for it (posted
// messages, timers) and frees its handle.
void Erase(HWND hwnd);
// Top-level windows in z-order, top first (message-only windows excluded).
const std::vector<HWND>& TopLevel();
// True when `child` is a descendant of `parent` through WS_CHILD links.
bool IsDescendant(HWND parent, HWND child);
// Every window of the table (for a thread's clean-up).
std::vector<HWND> AllWindows();

inline HWND ToHwnd(uint32_t value) { return reinterpret_cast<HWND>(static_cast<uintptr_t>(value)); }
inline uint32_t FromHwnd(HWND hwnd) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(hwnd)); }

// Case-insensitive comparison of class and atom names (ASCII folding).
bool SameName(const std::wstring& a, LPCWSTR b);
// A class name argument may be an atom (MAKEINTATOM).
inline bool IsAtomArgument(LPCWSTR name) { return reinterpret_cast<uintptr_t>(name) < 0x10000; }

}  // namespace oslayer::window
