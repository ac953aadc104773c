// Top-level windows of another process of the same device root: found,
// read, brought to the front and posted to.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "kernel/tests/child_process.h"
#include "oswm_helpers.h"

using namespace oswmtest;

namespace {

constexpr const wchar_t* kFrameClass = L"OswmLauncher";
constexpr UINT kPing = WM_USER + 5;
constexpr int kOk = 0, kWrongMessage = 3, kTimedOut = 4, kNoWindow = 5;

// Waits (in real time, as long as the other process needs) for `done`.
template <class F>
bool WaitFor(F done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

struct Found {
    HWND target;
    bool seen = false;
};

BOOL CALLBACK LookFor(HWND hwnd, LPARAM lParam) {
    auto* f = reinterpret_cast<Found*>(lParam);
    if (hwnd == f->target) f->seen = true;
    return TRUE;
}

}  // namespace

// The second process: a launcher-like frame behind another window of its
// own, waiting to be brought up and pinged.
TEST(OswmCrossProcessChild, Run) {
    const char* role = kerneltest::ChildRole();
    if (!role) GTEST_SKIP() << "runs only as the second process of the cross-process tests";
    WNDCLASS wc{};
    bool activated = false;
    static bool* s_activated;
    s_activated = &activated;
    wc.lpfnWndProc = [](HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (msg == WM_ACTIVATE && LOWORD(wParam) != WA_INACTIVE) *s_activated = true;
        if (msg == kPing) {
            const bool front = GetForegroundWindow() == hwnd && GetActiveWindow() == hwnd;
            PostQuitMessage(wParam == 42 && lParam == 7 && front ? kOk : kWrongMessage);
            return 0;
        }
        return DefWindowProc(hwnd, msg, wParam, lParam);
    };
    wc.lpszClassName = kFrameClass;
    RegisterClass(&wc);
    HWND frame = CreateWindowEx(0, kFrameClass, L"Telvane", WS_POPUP | WS_VISIBLE, 0, 0, 240, 320, nullptr, nullptr,
                                nullptr, nullptr);
    if (!frame) _exit(kNoWindow);
    HWND other = MakeAt(nullptr, nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 240, 320}, L"Other");
    if (GetActiveWindow() != other) _exit(kNoWindow);
    activated = false;
    SetTimer(nullptr, 0, 20000, nullptr);
    MSG msg;
    while (GetMessage(&msg, nullptr, 0, 0)) {
        if (msg.message == WM_TIMER && !msg.hwnd) _exit(kTimedOut);
        DispatchMessage(&msg);
    }
    _exit(static_cast<int>(msg.wParam) == kOk && activated ? kOk : kWrongMessage);
}

TEST(OswmCrossProcess, FindsReadsRaisesAndPostsToAnotherProcesssWindow) {
    HWND mine = MakeAt(nullptr, nullptr, WS_POPUP, RECT{0, 0, 10, 10}, L"Mine");
    ASSERT_NE(mine, nullptr);
    pid_t child = kerneltest::SpawnSelf("OswmCrossProcessChild.Run", "frame");
    ASSERT_GT(child, 0);
    HWND frame = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (frame = FindWindow(kFrameClass, nullptr)) != nullptr; }));

    // Window values are unique across the processes of the root.
    const auto slot = [](HWND h) { return reinterpret_cast<uintptr_t>(h) >> 24; };
    EXPECT_NE(slot(frame), slot(mine));
    EXPECT_LT(reinterpret_cast<uintptr_t>(frame), 0x80000000u);
    EXPECT_EQ(FindWindow(nullptr, L"telvane"), frame);
    EXPECT_TRUE(IsWindow(frame));
    wchar_t text[32];
    EXPECT_EQ(GetWindowText(frame, text, 32), 7);
    EXPECT_STREQ(text, L"Telvane");
    EXPECT_EQ(GetClassName(frame, text, 32), 12);
    EXPECT_STREQ(text, kFrameClass);
    DWORD pid = 0;
    EXPECT_NE(GetWindowThreadProcessId(frame, &pid), 0u);
    EXPECT_EQ(pid, static_cast<DWORD>(child));
    Found found{frame};
    EnumWindows(LookFor, reinterpret_cast<LPARAM>(&found));
    EXPECT_TRUE(found.seen);

    // The launcher's way: the handle with its low bit set brings the window
    // and its owned windows to the front in their process.
    EXPECT_TRUE(SetForegroundWindow(reinterpret_cast<HWND>(reinterpret_cast<uintptr_t>(frame) | 1)));
    EXPECT_TRUE(WaitFor([&] { return GetForegroundWindow() == frame; }));
    EXPECT_TRUE(PostMessage(frame, kPing, 42, 7));
    EXPECT_EQ(kerneltest::Reap(child), kOk);

    // Gone with its process.
    EXPECT_EQ(FindWindow(kFrameClass, nullptr), nullptr);
    EXPECT_FALSE(IsWindow(frame));
    EXPECT_FALSE(PostMessage(frame, kPing, 0, 0));
    DestroyWindow(mine);
}
