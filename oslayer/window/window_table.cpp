#include "window_table.h"

#include <algorithm>
#include <cwctype>
#include <unordered_map>

#include "message_queue.h"

namespace oslayer::window {
namespace {

// Window values start above HWND_BROADCAST and the small special values
// (HWND_TOP, HWND_BOTTOM) and stay below 2^31, so they survive a cast to int.
constexpr uint32_t kFirstHandle = 0x10000;
constexpr uint32_t kLastHandle = 0x7FFFFFFE;

struct Table {
    std::unordered_map<uint32_t, std::shared_ptr<Window>> windows;
    std::vector<HWND> topLevel;
    uint32_t next = kFirstHandle;
};

// Never destroyed: windows may still be looked up while statics go away.
Table& TheTable() {
    static Table* table = new Table;
    return *table;
}

void Unlink(std::vector<HWND>& list, HWND hwnd) { list.erase(std::remove(list.begin(), list.end(), hwnd), list.end()); }

}  // namespace

std::mutex& UserLock() {
    static std::mutex* lock = new std::mutex;
    return *lock;
}

std::shared_ptr<Window> Lookup(HWND hwnd) {
    auto value = reinterpret_cast<uintptr_t>(hwnd);
    if (value < kFirstHandle || value > kLastHandle) return nullptr;
    auto& t = TheTable();
    auto it = t.windows.find(static_cast<uint32_t>(value));
    return it == t.windows.end() ? nullptr : it->second;
}

HWND Insert(std::shared_ptr<Window> window) {
    auto& t = TheTable();
    // Values are not reused until the counter wraps, so a stale handle
    // rarely finds a new window.
    while (t.windows.count(t.next)) t.next = t.next >= kLastHandle ? kFirstHandle : t.next + 1;
    HWND hwnd = ToHwnd(t.next);
    t.next = t.next >= kLastHandle ? kFirstHandle : t.next + 1;
    window->hwnd = hwnd;
    if (window->parent) {
        if (auto parent = Lookup(window->parent)) parent->children.push_back(hwnd);
    } else if (!window->messageOnly) {
        t.topLevel.insert(t.topLevel.begin(), hwnd);
    }
    if (window->cls) ++window->cls->windows;
    t.windows.emplace(FromHwnd(hwnd), std::move(window));
    return hwnd;
}

void Erase(HWND hwnd) {
    auto& t = TheTable();
    auto w = Lookup(hwnd);
    if (!w) return;
    for (HWND child : std::vector<HWND>(w->children)) Erase(child);
    if (w->parent) {
        if (auto parent = Lookup(w->parent)) Unlink(parent->children, hwnd);
    } else {
        Unlink(t.topLevel, hwnd);
    }
    for (auto& [value, other] : t.windows) {
        if (other->owner == hwnd) other->owner = nullptr;
    }
    if (w->queue) {
        auto& posted = w->queue->posted;
        posted.erase(std::remove_if(posted.begin(), posted.end(), [&](const MSG& m) { return m.hwnd == hwnd; }),
                     posted.end());
        auto& timers = w->queue->timers;
        timers.erase(std::remove_if(timers.begin(), timers.end(), [&](const Timer& tm) { return tm.hwnd == hwnd; }),
                     timers.end());
    }
    if (w->cls) --w->cls->windows;
    t.windows.erase(FromHwnd(hwnd));
}

const std::vector<HWND>& TopLevel() { return TheTable().topLevel; }

bool IsDescendant(HWND parent, HWND child) {
    auto w = Lookup(child);
    while (w && w->parent) {
        if (w->parent == parent) return true;
        w = Lookup(w->parent);
    }
    return false;
}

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
    return b[i] == 0;
}

}  // namespace oslayer::window
