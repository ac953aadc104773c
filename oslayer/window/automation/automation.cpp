// Automation of this process's windows: listing, input, settling and
// screenshots. The command table and the socket build on these.
#include "oslayer/automation.h"

#include <chrono>
#include <cstdlib>
#include <map>
#include <thread>

#include "oslayer/dialog.h"
#include "window/automation/command_table.h"
#include "window/automation/key_names.h"
#include "window/gdi/surface.h"
#include "window/geometry.h"
#include "window/input.h"
#include "window/message_queue.h"

namespace oslayer::automation {

using namespace oslayer::window;

namespace {

void ListLocked(HWND hwnd, int depth, std::vector<WindowInfo>& out) {
    auto w = Lookup(hwnd);
    if (!w) return;
    WindowInfo info;
    info.hwnd = hwnd;
    info.parent = w->parent;
    info.owner = w->owner;
    info.className = w->cls ? w->cls->name : std::wstring();
    info.id = (w->style & WS_CHILD) ? static_cast<int>(w->id) : 0;
    info.text = w->text;
    info.rect = WindowScreenRect(*w);
    info.visible = Shown(*w);
    info.enabled = (w->style & WS_DISABLED) == 0;
    info.depth = depth;
    out.push_back(std::move(info));
    for (HWND child : w->children) ListLocked(child, depth + 1, out);
}

std::string Upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// Waits in real time for a thread to serve a no-op sent message, which it
// does only once it is back in a message loop. Wait time-outs of the layer
// run on the virtual clock; this must not, or a stopped clock would hang us.
bool ReachLoop(const std::shared_ptr<MessageQueue>& queue, HWND hwnd,
               std::chrono::steady_clock::time_point deadline) {
    auto m = std::make_shared<SentMessage>();
    m->hwnd = hwnd;
    m->task = [] { return LRESULT(0); };
    {
        std::lock_guard<std::mutex> lock(UserLock());
        if (!queue->alive) return false;
        queue->sent.push_back(m);
        queue->Wake(QS_SENDMESSAGE);
    }
    while (!m->Done()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            std::lock_guard<std::mutex> lock(UserLock());
            if (!m->started) {
                auto& sent = queue->sent;
                for (auto it = sent.begin(); it != sent.end(); ++it) {
                    if (*it == m) {
                        sent.erase(it);
                        break;
                    }
                }
            }
            return m->Done();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return !m->Aborted();
}

}  // namespace

std::vector<WindowInfo> ListWindows() {
    std::vector<WindowInfo> out;
    std::lock_guard<std::mutex> lock(UserLock());
    for (HWND top : TopLevel()) ListLocked(top, 0, out);
    return out;
}

HWND FindControl(int id) {
    for (const auto& w : ListWindows())
        if (w.depth > 0 && w.visible && w.id == id) return w.hwnd;
    return nullptr;
}

HWND FindByText(const std::wstring& text) {
    for (const auto& w : ListWindows())
        if (w.visible && w.text == text) return w.hwnd;
    return nullptr;
}

std::optional<UINT> KeyFromName(const std::string& name) {
    const std::string up = Upper(name);
    for (const auto& k : kKeyNames)
        if (up == k.name) return k.vk;
    if (up.size() == 1 && ((up[0] >= 'A' && up[0] <= 'Z') || (up[0] >= '0' && up[0] <= '9')))
        return static_cast<UINT>(up[0]);
    if (up.size() >= 2 && up[0] == 'F') {
        long n;
        if (up[1] != '0' && ParseLong(up.substr(1), n) && n >= 1 && n <= 24) return static_cast<UINT>(VK_F1 + n - 1);
    }
    long n;
    if (ParseLong(name, n) && n > 0 && n < 256) return static_cast<UINT>(n);
    return std::nullopt;
}

std::optional<int> AnswerFromName(const std::string& name) {
    static constexpr struct {
        const char* name;
        int id;
    } kAnswers[] = {{"IDOK", IDOK},       {"IDCANCEL", IDCANCEL}, {"IDABORT", IDABORT}, {"IDRETRY", IDRETRY},
                    {"IDIGNORE", IDIGNORE}, {"IDYES", IDYES},     {"IDNO", IDNO}};
    const std::string up = Upper(name);
    for (const auto& a : kAnswers)
        if (up == a.name || up == a.name + 2) return a.id;
    long n;
    if (ParseLong(name, n) && n > 0 && n < 0x10000) return static_cast<int>(n);
    return std::nullopt;
}

void Settle(DWORD milliseconds) {
    PaintPending();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    const DWORD self = GetCurrentThreadId();
    // One window per other thread that owns windows, to find its queue by.
    std::map<DWORD, std::pair<std::shared_ptr<MessageQueue>, HWND>> threads;
    {
        std::lock_guard<std::mutex> lock(UserLock());
        for (HWND hwnd : AllWindows()) {
            auto w = Lookup(hwnd);
            if (w && w->threadId != self && w->queue && !threads.count(w->threadId))
                threads[w->threadId] = {w->queue, hwnd};
        }
    }
    for (auto& [tid, entry] : threads) {
        auto& [queue, hwnd] = entry;
        // Each round lets the thread take what is queued and paint once; a
        // thread that keeps posting to itself is left after the bound.
        for (int round = 0; round < 100; ++round) {
            if (!ReachLoop(queue, hwnd, deadline)) break;
            std::lock_guard<std::mutex> lock(UserLock());
            if (queue->posted.empty() && queue->input.empty() && queue->tasks.empty() && queue->sent.empty() &&
                !NextPaintLocked(tid, nullptr))
                break;
        }
    }
}

void PressKey(UINT vk) {
    // The trigger is a hardware key: it takes the device's road (hot keys,
    // the key sink, user activity).
    if (vk == oslayer::devicesim::kTriggerKey) {
        oslayer::devicesim::TriggerPress();
        oslayer::devicesim::TriggerRelease();
    } else {
        input::PressKey(vk);
    }
    Settle();
}

void TypeText(const std::wstring& text) {
    input::TypeText(text);
    Settle();
}

void Tap(int x, int y) {
    input::Tap(x, y);
    Settle();
}

bool TapWindow(HWND hwnd) {
    if (!input::TapWindow(hwnd)) return false;
    Settle();
    return true;
}

bool ScreenshotPng(std::vector<uint8_t>& png, HWND hwnd) {
    Settle();
    auto screen = oslayer::gdi::ScreenSurface();
    RECT area = screen->Bounds();
    if (hwnd) {
        std::lock_guard<std::mutex> lock(UserLock());
        auto w = Lookup(hwnd);
        if (!w) return false;
        area = WindowScreenRect(*w);
    }
    return oslayer::gdi::EncodePng(*screen, area, png);
}

bool SaveScreenshot(const std::string& hostPath, HWND hwnd) {
    Settle();
    if (hwnd) return SaveWindowPng(hwnd, hostPath);
    return SaveScreenPng(hostPath);
}

}  // namespace oslayer::automation
