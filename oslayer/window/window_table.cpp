/*
 * Maps handle values to shared Window objects and keeps the z-order of top-level windows in a
 * separate list. Insert makes the handle and links the window to its parent or into that list;
 * Erase undoes this and clears what owners, input state and the window's queue still hold for it.
 * Lookup turns a handle into a shared pointer, which keeps the object alive even after Erase.
 * Callers hold UserLock, as the functions here do not take it themselves; just the slot is atomic.
 * SetHandleSlot affects only handles made after it.
 */
#include "window_table.h"

#include <algorithm>
#include <atomic>
#include <cwctype>
#include <unordered_map>

#include "caret.h"
#include "message_queue.h"

namespace oslayer::window {
namespace {

// The part of a value below the slot bits: above HWND_BROADCAST and the
// small special values (HWND_TOP, HWND_BOTTOM) and the desktop.
constexpr uint32_t kFirstLocal = kDesktopValue + 2;
constexpr uint32_t kLastLocal = 0xFFFFFE;
// Seven bits, so a handle shifted by 24 keeps bit 31 clear: 0x7F with kLastLocal gives 0x7FFFFFFE,
// the limit tested below.
constexpr uint32_t kMaxSlot = 0x7F;

struct Table {
    std::unordered_map<uint32_t, std::shared_ptr<Window>> windows;
    std::vector<HWND> topLevel;
    std::atomic<uint32_t> slot{0};  // read without the lock
    uint32_t next = kFirstLocal;
};

// Never destroyed: windows may still be looked up while statics go away.
Table& TheTable() {
    static Table* table = new Table;
    return *table;
}

void Unlink(std::vector<HWND>& list, HWND hwnd) { list.erase(std::remove(list.begin(), list.end(), hwnd), list.end()); }

// Steps by two to keep values even. 0xFFFFFC goes to 0xFFFFFE, which wraps to kFirstLocal.
uint32_t Advance(uint32_t local) { return local >= kLastLocal - 1 ? kFirstLocal : local + 2; }

bool IsTopmost(HWND hwnd) {
    auto w = Lookup(hwnd);
    return w && (w->exStyle & WS_EX_TOPMOST);
}

}  // namespace

// Not recursive: code that holds it must not call a function that locks it again.
std::mutex& UserLock() {
    static std::mutex* lock = new std::mutex;
    return *lock;
}

InputState& Ui() {
    static InputState* state = new InputState;
    return *state;
}

void SetHandleSlot(uint32_t slot) { TheTable().slot = std::min(slot, kMaxSlot); }
uint32_t HandleSlot() { return TheTable().slot.load(); }

// Tests the form of a value, not whether the window exists. 0x03010002 passes (slot 3, local part
// 0x10002); the desktop's 0x10000 is too low.
bool PlausibleHandle(uint32_t value) {
    const uint32_t local = value & 0xFFFFFF;
    return (value & 1) == 0 && value <= 0x7FFFFFFE && local >= kFirstLocal && local <= kLastLocal;
}

std::shared_ptr<Window> Lookup(HWND hwnd) {
    auto value = reinterpret_cast<uintptr_t>(hwnd);
    // The full width is checked before narrowing; otherwise a 64-bit value such as 0x100010002
    // would be cut to 0x10002 and could match a window.
    if (value > 0x7FFFFFFE || !PlausibleHandle(static_cast<uint32_t>(value))) return nullptr;
    auto& t = TheTable();
    auto it = t.windows.find(static_cast<uint32_t>(value));
    return it == t.windows.end() ? nullptr : it->second;
}

HWND Insert(std::shared_ptr<Window> window) {
    auto& t = TheTable();
    const uint32_t high = t.slot.load() << 24;
    // Values are not reused until the counter wraps, so a stale handle
    // rarely finds a new window.
    while (t.windows.count(high | t.next)) t.next = Advance(t.next);
    HWND hwnd = ToHwnd(high | t.next);
    t.next = Advance(t.next);
    window->hwnd = hwnd;
    if (window->parent) {
        if (auto parent = Lookup(window->parent)) parent->children.push_back(hwnd);
    } else if (!window->messageOnly) {
        // A new window goes to the top of its band (topmost or not).
        auto at = t.topLevel.begin();
        // Skips the leading topmost windows: a normal window C added to [T1, T2, A] gives [T1, T2,
        // C, A].
        if (!(window->exStyle & WS_EX_TOPMOST)) {
            while (at != t.topLevel.end() && IsTopmost(*at)) ++at;
        }
        t.topLevel.insert(at, hwnd);
    }
    if (window->cls) ++window->cls->windows;
    // Moves `window` away, so everything that needs it has to come before.
    t.windows.emplace(FromHwnd(hwnd), std::move(window));
    return hwnd;
}

void Erase(HWND hwnd) {
    auto& t = TheTable();
    auto w = Lookup(hwnd);
    if (!w) return;
    // Iterates over a copy because each nested Erase removes its handle from `w->children`.
    for (HWND child : std::vector<HWND>(w->children)) Erase(child);
    if (w->parent) {
        if (auto parent = Lookup(w->parent)) Unlink(parent->children, hwnd);
    } else {
        Unlink(t.topLevel, hwnd);
    }
    // Owned windows stay in the table and just lose their owner.
    for (auto& [value, other] : t.windows) {
        if (other->owner == hwnd) other->owner = nullptr;
    }
    InputState& ui = Ui();
    if (ui.focus == hwnd) ui.focus = nullptr;
    if (ui.active == hwnd) ui.active = nullptr;
    if (ui.capture == hwnd) ui.capture = nullptr;
    if (w->queue) {
        auto& posted = w->queue->posted;
        posted.erase(std::remove_if(posted.begin(), posted.end(), [&](const MSG& m) { return m.hwnd == hwnd; }),
                     posted.end());
        auto& input = w->queue->input;
        input.erase(std::remove_if(input.begin(), input.end(),
                                   [&](const InputMessage& m) { return m.msg.hwnd == hwnd; }),
                    input.end());
        auto& timers = w->queue->timers;
        timers.erase(std::remove_if(timers.begin(), timers.end(), [&](const Timer& tm) { return tm.hwnd == hwnd; }),
                     timers.end());
    }
    ForgetHotKeys(hwnd);
    ForgetCaretLocked(hwnd);
    if (w->cls) --w->cls->windows;
    t.windows.erase(FromHwnd(hwnd));
}

// A reference to the live list: Insert and Erase change it, so copy it before a loop that may do
// either.
const std::vector<HWND>& TopLevel() { return TheTable().topLevel; }
std::vector<HWND>& MutableTopLevel() { return TheTable().topLevel; }

// A window is not its own descendant. The walk ends at a top-level window or at a parent missing
// from the table.
bool IsDescendant(HWND parent, HWND child) {
    auto w = Lookup(child);
    while (w && w->parent) {
        if (w->parent == parent) return true;
        w = Lookup(w->parent);
    }
    return false;
}

// A snapshot in no particular order, which stays usable while windows are erased.
std::vector<HWND> AllWindows() {
    std::vector<HWND> all;
    for (auto& [value, w] : TheTable().windows) all.push_back(w->hwnd);
    return all;
}

bool SameName(const std::wstring& a, LPCWSTR b) {
    size_t i = 0;
    for (; i < a.size(); ++i) {
        if (!b[i] || std::towlower(a[i]) != std::towlower(b[i])) return false;
    }
    // Rejects a longer `b`: "Edit" against "EditBox" matches four characters, then finds 'B'
    // instead of the end.
    return b[i] == 0;
}

}  // namespace oslayer::window
