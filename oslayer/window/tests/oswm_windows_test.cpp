// Showing, placing and finding windows.
#include <gtest/gtest.h>
#include <unistd.h>

#include "oswm_helpers.h"
#include "window/gdi/surface.h"

using namespace oswmtest;

namespace {

// Checks the messages windows get while they are created, shown, moved and sized, and the geometry
// and z-order that can be read back afterwards. Tests collect messages in a list, clear it between
// steps and compare the rest exactly; Without first removes kinds that do not matter. Coordinates
// are chosen with the frame at the screen origin, so a child's place in its parent is also its
// place on the screen. The last two tests work as a pair: ScreenSize runs OswmScreenChild in a
// second process with its own screen setting and judges it by the exit code.
std::vector<UINT> Without(const std::vector<UINT>& seen, std::initializer_list<UINT> skip) {
    std::vector<UINT> out;
    for (UINT m : seen) {
        if (std::find(skip.begin(), skip.end(), m) == skip.end()) out.push_back(m);
    }
    return out;
}

// Painting, focus, activation and text queries are not what the show tests pin down, so they are
// dropped before lists are compared.
constexpr std::initializer_list<UINT> kNoise = {WM_PAINT, WM_ERASEBKGND, WM_NCPAINT, WM_GETTEXT,
                                                WM_ACTIVATE, WM_SETFOCUS, WM_KILLFOCUS};

TEST(ShowWindow, TellsOnlyChangesAndVisibilityNeedsTheAncestors) {
    Painter p(RGB(1, 2, 3));
    HWND frame = MakeAt(nullptr, nullptr, WS_POPUP, RECT{0, 0, 50, 50});
    HWND child = MakeAt(&p.handler, frame, WS_CHILD, RECT{0, 0, 10, 10});
    // Creation ends with the size and place of the client area.
    EXPECT_EQ(p.seen, (std::vector<UINT>{WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE}));
    p.seen.clear();

    // The result is the earlier visibility and says nothing about success.
    EXPECT_FALSE(ShowWindow(child, SW_SHOW));  // was hidden
    EXPECT_FALSE(IsWindowVisible(child));      // the frame is not shown
    // TRUE although nothing is on the screen: the child's own state counts here, not the hidden
    // frame. The window is already shown, so the call adds no messages to the three checked below.
    EXPECT_TRUE(ShowWindow(child, SW_SHOWNA));
    EXPECT_EQ(Without(p.seen, kNoise),
              (std::vector<UINT>{WM_SHOWWINDOW, WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED}));
    ShowWindow(frame, SW_SHOW);
    EXPECT_TRUE(IsWindowVisible(child));
    p.seen.clear();
    EXPECT_TRUE(ShowWindow(child, SW_HIDE));
    EXPECT_FALSE(ShowWindow(child, SW_HIDE));
    EXPECT_EQ(Without(p.seen, kNoise),
              (std::vector<UINT>{WM_SHOWWINDOW, WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED}));
    EXPECT_FALSE(IsWindowVisible(child));

    // A window made visible shows after WM_CREATE, with WM_SHOWWINDOW.
    Painter q(RGB(1, 2, 3));
    HWND shown = MakeAt(&q.handler, frame, WS_CHILD | WS_VISIBLE, RECT{0, 0, 10, 10});
    auto seen = Without(q.seen, kNoise);
    // Guards the iterators below, which need at least five entries. Messages after those five are
    // not checked.
    ASSERT_GE(seen.size(), 5u);
    EXPECT_EQ(std::vector<UINT>(seen.begin(), seen.begin() + 5),
              (std::vector<UINT>{WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE, WM_SHOWWINDOW}));
    EXPECT_TRUE(IsWindowVisible(shown));
    DestroyWindow(frame);
}

TEST(SetWindowPos, MovesAndSizesWithMoveAndSizeOnlyForWhatChanged) {
    std::vector<std::pair<UINT, LPARAM>> seen;
    Handler h = [&](HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (msg == WM_MOVE || msg == WM_SIZE) seen.emplace_back(msg, lParam);
        if (msg == WM_WINDOWPOSCHANGING) {
            // A procedure may change what happens.
            auto wp = reinterpret_cast<WINDOWPOS*>(lParam);
            // The caller's structure is changed in place before the new size is applied, so later
            // requests wider than 80 end up at 80.
            if (wp->cx > 80) wp->cx = 80;
        }
        return DefWindowProc(hwnd, msg, wParam, lParam);
    };
    HWND frame = MakeAt(nullptr, nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 200, 200});
    HWND child = MakeAt(&h, frame, WS_CHILD | WS_VISIBLE | WS_BORDER, RECT{10, 20, 60, 50});
    // Drops the WM_SIZE and WM_MOVE that creation itself sent.
    seen.clear();
    RECT rc;
    GetWindowRect(child, &rc);
    EXPECT_EQ(rc.left, 10);
    EXPECT_EQ(rc.bottom, 50);
    GetClientRect(child, &rc);
    // The window is 50 by 30; one pixel of border on each side leaves 48 by 28.
    EXPECT_EQ(rc.right, 48);  // a border on each side
    EXPECT_EQ(rc.bottom, 28);

    MoveWindow(child, 5, 6, 50, 30, TRUE);
    // WM_MOVE gives the client origin, so the border is added: 5 + 1 and 6 + 1. The size is still
    // 50 by 30, hence no WM_SIZE.
    EXPECT_EQ(seen, (std::vector<std::pair<UINT, LPARAM>>{{WM_MOVE, MAKELPARAM(6, 7)}}));
    seen.clear();
    SetWindowPos(child, nullptr, 0, 0, 100, 40, SWP_NOMOVE | SWP_NOZORDER);
    // The width of 100 is cut to 80 by the handler, and the borders leave 80 - 2 = 78 and 40 - 2 =
    // 38.
    EXPECT_EQ(seen, (std::vector<std::pair<UINT, LPARAM>>{{WM_SIZE, MAKELPARAM(78, 38)}}));
    GetWindowRect(child, &rc);
    EXPECT_EQ(rc.right - rc.left, 80);

    POINT pt{1, 1};
    ClientToScreen(child, &pt);
    // The child's client area now starts at (6,7), so its point (1,1) is (7,8) on the screen.
    EXPECT_EQ(pt.x, 7);
    EXPECT_EQ(pt.y, 8);
    ScreenToClient(frame, &pt);
    EXPECT_EQ(pt.x, 7);
    POINT pts[2] = {{0, 0}, {3, 4}};
    // The result packs the offset that was added, x in the low word and y in the high word. Point
    // (3,4) therefore becomes (9,11).
    EXPECT_EQ(MapWindowPoints(child, frame, pts, 2), MAKELONG(6, 7));
    EXPECT_EQ(pts[1].x, 9);
    EXPECT_EQ(pts[1].y, 11);
    RECT want{0, 0, 48, 28};
    // The reverse of the client size above: a client area of 48 by 28 grows by one pixel on each
    // side, back to a window 50 wide.
    AdjustWindowRectEx(&want, WS_CHILD | WS_BORDER, FALSE, 0);
    EXPECT_EQ(want.left, -1);
    EXPECT_EQ(want.right, 49);
    DestroyWindow(frame);
}

TEST(ZOrder, SiblingsTopmostBandAndRelatives) {
    HWND frame = MakeAt(nullptr, nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 100, 100});
    HWND a = MakeChild(nullptr, frame, 10, RECT{0, 0, 10, 10});
    HWND b = MakeChild(nullptr, frame, 11, RECT{0, 0, 10, 10});
    HWND c = MakeChild(nullptr, frame, 12, RECT{0, 0, 10, 10});
    // Creation order is z-order from the top.
    EXPECT_EQ(GetWindow(frame, GW_CHILD), a);
    EXPECT_EQ(GetWindow(a, GW_HWNDNEXT), b);
    EXPECT_EQ(GetWindow(c, GW_HWNDPREV), b);
    EXPECT_EQ(GetWindow(b, GW_HWNDLAST), c);
    EXPECT_EQ(GetWindow(c, GW_HWNDNEXT), nullptr);
    // The second argument is the window to go below, so the order becomes b, c, a.
    SetWindowPos(a, c, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    EXPECT_EQ(GetWindow(frame, GW_CHILD), b);
    EXPECT_EQ(GetWindow(c, GW_HWNDNEXT), a);
    SetWindowPos(a, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ(GetWindow(frame, GW_CHILD), a);
    EXPECT_EQ(GetDlgItem(frame, 12), c);
    EXPECT_EQ(GetDlgItem(frame, 99), nullptr);
    EXPECT_EQ(GetDlgCtrlID(b), 11);
    EXPECT_TRUE(IsChild(frame, b));
    EXPECT_FALSE(IsChild(b, frame));

    // Topmost windows stay above the others, whatever comes up later.
    HWND top = MakeAt(nullptr, nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 5, 5}, L"", WS_EX_TOPMOST);
    HWND later = MakeAt(nullptr, nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 5, 5});
    // `later` was created last but is not topmost, so it has to line up below `top`.
    EXPECT_EQ(GetTopWindow(nullptr), top);
    EXPECT_EQ(GetWindow(top, GW_HWNDNEXT), later);
    SetWindowPos(frame, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    // Entering the topmost band puts the frame at its head, above `top`.
    EXPECT_EQ(GetTopWindow(nullptr), frame);
    EXPECT_TRUE(GetWindowLong(frame, GWL_EXSTYLE) & WS_EX_TOPMOST);
    SetWindowPos(frame, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ(GetTopWindow(nullptr), top);
    // Leaving the band puts the frame at the head of the ordinary windows: directly below `top`
    // and above `later`.
    EXPECT_EQ(GetWindow(top, GW_HWNDNEXT), frame);
    DestroyWindow(later);
    DestroyWindow(top);
    DestroyWindow(frame);
}

TEST(Windows, DesktopScreenMetricsAndClasses) {
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), oslayer::gdi::ScreenSize().cx);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), oslayer::gdi::ScreenSize().cy);
    HWND desktop = GetDesktopWindow();
    EXPECT_TRUE(IsWindow(desktop));
    RECT rc;
    GetClientRect(desktop, &rc);
    EXPECT_EQ(rc.right, GetSystemMetrics(SM_CXSCREEN));
    // CW_USEDEFAULT makes a top-level window of the whole screen.
    testwin::RegisterTestClass();
    // CW_USEDEFAULT stands for both position and size here, so the zeros given for y and height do
    // not apply.
    HWND frame = CreateWindowEx(0, testwin::kClass, L"", WS_OVERLAPPED, CW_USEDEFAULT, 0, CW_USEDEFAULT, 0, nullptr,
                                nullptr, nullptr, nullptr);
    GetWindowRect(frame, &rc);
    EXPECT_EQ(rc.left, 0);
    EXPECT_EQ(rc.bottom, GetSystemMetrics(SM_CYSCREEN));
    wchar_t name[32];
    // The result counts characters without the terminator: "TestWindow" has 10.
    EXPECT_EQ(GetClassName(frame, name, 32), 10);
    EXPECT_STREQ(name, L"TestWindow");
    DestroyWindow(frame);
}

}  // namespace

#include "kernel/tests/child_process.h"

TEST(OswmScreenChild, Run) {
    const char* role = kerneltest::ChildRole();
    // In an ordinary run of the whole suite there is no role, so the test skips itself instead of
    // judging the wrong screen.
    if (!role) GTEST_SKIP() << "runs only as the second process of ScreenSize";
    // Ends the process on the spot, so the exit code carries the verdict alone, without the test
    // framework's own ending. 0 means both measures matched.
    _exit(GetSystemMetrics(SM_CXSCREEN) == 320 && GetSystemMetrics(SM_CYSCREEN) == 240 ? 0 : 1);
}

TEST(ScreenSize, FollowsTheTerminalScreenSetting) {
    // The setting goes to the child only, so the screen used by the other tests keeps its size.
    EXPECT_EQ(kerneltest::RunSelf("OswmScreenChild.Run", "screen", {"TERMINAL_SCREEN=320x240"}), 0);
}
