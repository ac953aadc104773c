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
#include "oslayer/user.h"
#include "window/gdi/surface.h"

namespace oslayer::window {

class MessageQueue;

std::mutex& UserLock();

struct WindowClass {
    std::wstring name;
    ATOM atom = 0;
    WNDCLASS wc{};  // lpszClassName points into `name`
    int windows = 0;
};

// A window's own scroll bar (WS_VSCROLL / WS_HSCROLL in its frame).
struct ScrollBar {
    int min = 0;
    int max = 0;
    UINT page = 0;
    int pos = 0;
    int trackPos = 0;
    bool disableNoScroll = false;
    bool disabled = false;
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
    RECT rect{};  // the whole window, in the parent's client coordinates (top-level: the screen)
    std::map<int, LONG_PTR> extra;  // cbWndExtra slots by byte offset
    // Children in z-order, top first. New children go to the bottom, so
    // z-order from the top is creation order (dialog tab order relies on it).
    std::vector<HWND> children;
    bool destroying = false;  // WM_DESTROY has been sent

    // Painting: what is left to paint, in client coordinates.
    oslayer::gdi::Region update;
    bool eraseNeeded = false;
    bool frameNeeded = false;
    bool internalPaint = false;
    bool redrawOff = false;  // WM_SETREDRAW FALSE
    unsigned paintSerial = 0;  // counts BeginPaint calls
    ScrollBar vbar;
    ScrollBar hbar;
};

// Which windows have the focus, the activation and the stylus capture (the
// process has one screen and one keyboard).
struct InputState {
    HWND focus = nullptr;
    HWND active = nullptr;
    HWND capture = nullptr;
};
// With UserLock held.
InputState& Ui();

// All of these expect UserLock held.
std::shared_ptr<Window> Lookup(HWND hwnd);
HWND Insert(std::shared_ptr<Window> window);
// Unlinks the window, drops what its queue still holds for it (posted
// messages, timers) and frees its handle.
void Erase(HWND hwnd);
// Hot keys registered for a window (or a thread's NULL window) go with it.
void ForgetHotKeys(HWND hwnd);
void ForgetThreadHotKeys(DWORD threadId);
// Top-level windows in z-order, top first (message-only windows excluded):
// WS_EX_TOPMOST windows before the others.
const std::vector<HWND>& TopLevel();
std::vector<HWND>& MutableTopLevel();
// True when `child` is a descendant of `parent` through WS_CHILD links.
bool IsDescendant(HWND parent, HWND child);
// Every window of the table (for a thread's clean-up).
std::vector<HWND> AllWindows();

// Window values are even and below 2^31: the slot of the process in the
// device root's window list sits in bits 24-30, so values are unique across
// the processes of one root and another process's windows are recognised.
// The lowest bit is free (SetForegroundWindow takes it as "with the owned
// windows").
void SetHandleSlot(uint32_t slot);
uint32_t HandleSlot();
inline uint32_t SlotOfValue(uint32_t value) { return value >> 24; }
// The screen behind every top-level window (GetDesktopWindow): the same
// value in every process.
constexpr uint32_t kDesktopValue = 0x10000;
// A value that could be a window of some process of the root.
bool PlausibleHandle(uint32_t value);

inline HWND ToHwnd(uint32_t value) { return reinterpret_cast<HWND>(static_cast<uintptr_t>(value)); }
inline uint32_t FromHwnd(HWND hwnd) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(hwnd)); }
inline HWND DesktopHwnd() { return ToHwnd(kDesktopValue); }
inline bool IsDesktop(HWND hwnd) { return reinterpret_cast<uintptr_t>(hwnd) == kDesktopValue; }

// Case-insensitive comparison of class and atom names (ASCII folding).
bool SameName(const std::wstring& a, LPCWSTR b);
// A class name argument may be an atom (MAKEINTATOM).
inline bool IsAtomArgument(LPCWSTR name) { return reinterpret_cast<uintptr_t>(name) < 0x10000; }

}  // namespace oslayer::window
