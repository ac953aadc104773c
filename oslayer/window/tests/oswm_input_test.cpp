// Keys, hot keys and stylus input reach the right window.
#include <gtest/gtest.h>

#include "oswm_helpers.h"
#include "window/input.h"

using namespace oswmtest;
namespace input = oslayer::window::input;

namespace {

// Injects keys, text and stylus taps and checks which window each resulting message names and with
// what parameters. The input calls fill the queue; Deliver then pumps the thread and records input
// messages before dispatching them, and Messages and Chars reduce that record to message numbers
// or typed text. The Input fixture supplies a frame with two overlapping children and the focus on
// the left one. Key locks, capture and thread hot keys are not part of those windows, so a test
// that changes them puts them back. The last two tests build their own windows for double taps and
// scroll bars.
struct Got {
    HWND hwnd;
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
};

// Painting, activation and timer messages are left out so that tests can compare exact lists.
// WM_HOTKEY and WM_VSCROLL lie outside the key and mouse ranges and so need naming.
bool IsInput(UINT msg) {
    return (msg >= WM_KEYFIRST && msg <= WM_KEYLAST) || (msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST) ||
           msg == WM_HOTKEY || msg == WM_VSCROLL;
}

// Pumps the calling thread and keeps the input messages the windows got.
std::vector<Got> Deliver() {
    std::vector<Got> got;
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        // Recorded before translation, so the WM_CHAR that TranslateMessage posts is picked up by
        // a later pass and lands behind its WM_KEYDOWN.
        if (IsInput(msg.message)) got.push_back(Got{msg.hwnd, msg.message, msg.wParam, msg.lParam});
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    return got;
}

std::vector<UINT> Messages(const std::vector<Got>& got) {
    std::vector<UINT> out;
    for (const Got& g : got) out.push_back(g.msg);
    return out;
}

// Reads the text back from WM_CHAR alone, so key presses without a character add nothing.
std::wstring Chars(const std::vector<Got>& got) {
    std::wstring out;
    for (const Got& g : got) {
        if (g.msg == WM_CHAR) out += static_cast<wchar_t>(g.wParam);
    }
    return out;
}

struct Input : ::testing::Test {
    void SetUp() override {
        // The frame sits at the screen origin, so its client coordinates equal screen coordinates.
        // The children overlap in (40,40)-(60,60).
        frame = MakeAt(nullptr, nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 120, 120});
        left = MakeChild(nullptr, frame, 1, RECT{10, 10, 60, 60});
        right = MakeChild(nullptr, frame, 2, RECT{40, 40, 100, 100});  // below `left`
        ASSERT_TRUE(frame && left && right);
        // Takes what creation left in the queue, so that a test's first Deliver holds only its own
        // input.
        Deliver();
        SetFocus(left);
    }
    // Destroying the frame destroys both children with it, so they need no call of their own.
    void TearDown() override { DestroyWindow(frame); }
    HWND frame = nullptr, left = nullptr, right = nullptr;
};

TEST_F(Input, KeysGoToTheFocusWindowWithTheirTransitionBits) {
    keybd_event('A', 0x1E, 0, 0);
    keybd_event('A', 0x1E, KEYEVENTF_KEYUP | KEYEVENTF_SILENT, 0);
    auto got = Deliver();
    ASSERT_EQ(Messages(got), (std::vector<UINT>{WM_KEYDOWN, WM_CHAR, WM_KEYUP}));
    EXPECT_EQ(got[0].hwnd, left);
    EXPECT_EQ(got[0].wParam, static_cast<WPARAM>('A'));
    // Scan code 0x1E sits in bits 16 to 23 and the repeat count 1 in the low word. The top bits
    // are clear because the key was up before.
    EXPECT_EQ(static_cast<DWORD>(got[0].lParam), 0x001E0001u);
    // The key message carries the virtual key 'A', the character message the lower-case letter,
    // since neither Shift nor Caps Lock is on.
    EXPECT_EQ(got[1].wParam, static_cast<WPARAM>(L'a'));
    // The same value with bits 30 and 31 added: the key was down before and is now being released.
    EXPECT_EQ(static_cast<DWORD>(got[2].lParam), 0xC01E0001u);

    // Without a focus window the active window gets the keys.
    SetFocus(nullptr);
    input::PressKey(VK_DOWN);
    got = Deliver();
    // An arrow key has no character, so only the press and the release arrive.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].hwnd, frame);
}

TEST_F(Input, TypedTextFollowsShiftAndCapsAndKeepsItsOrder) {
    input::TypeText(L"aB1!; x");
    EXPECT_EQ(Chars(Deliver()), L"aB1!; x");
    input::PressKey(VK_CAPITAL);
    // With Caps Lock on, the text must still come out in its own case: the lock must not turn "aB"
    // into something else.
    input::TypeText(L"aB");
    EXPECT_EQ(Chars(Deliver()), L"aB");
    // A raw key press bypasses TypeText and so shows the lock state itself.
    keybd_event('Q', 0, 0, 0);
    keybd_event('Q', 0, KEYEVENTF_KEYUP, 0);
    EXPECT_EQ(Chars(Deliver()), L"Q");  // Caps Lock alone
    // The second press switches the lock off again; otherwise it would stay on for whatever
    // follows.
    input::PressKey(VK_CAPITAL);
    // Characters without a key reach the focus window as they are.
    input::TypeText(L"运单12");
    EXPECT_EQ(Chars(Deliver()), L"运单12");
}

TEST_F(Input, HotKeysTakeTheirKeyDownAndWithKeyUpAlsoTheRelease) {
    ASSERT_TRUE(RegisterHotKey(frame, 0xC001, 0, VK_F5));
    ASSERT_TRUE(RegisterHotKey(frame, 7, MOD_KEYUP, VK_F6));
    ASSERT_TRUE(RegisterHotKey(nullptr, 8, MOD_SHIFT, '9'));
    // One key and modifier pair belongs to one registration.
    EXPECT_FALSE(RegisterHotKey(right, 9, 0, VK_F5));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_HOTKEY_ALREADY_REGISTERED));

    input::PressKey(VK_F5);
    auto got = Deliver();
    // WM_HOTKEY takes the place of WM_KEYDOWN, and no key message for the press reaches the focus
    // window.
    ASSERT_EQ(Messages(got), (std::vector<UINT>{WM_HOTKEY, WM_KEYUP}));
    EXPECT_EQ(got[0].hwnd, frame);
    EXPECT_EQ(got[0].wParam, 0xC001u);
    // The low word holds the modifiers, here none, and the high word the virtual key.
    EXPECT_EQ(got[0].lParam, MAKELPARAM(0, VK_F5));
    EXPECT_EQ(got[1].hwnd, left);  // the release of a plain hot key is an ordinary key

    input::PressKey(VK_F6);
    got = Deliver();
    ASSERT_EQ(Messages(got), (std::vector<UINT>{WM_HOTKEY, WM_HOTKEY}));
    EXPECT_EQ(got[0].lParam, MAKELPARAM(0, VK_F6));
    // MOD_KEYUP in the low word marks the release. The press above carries 0 there although the
    // registration included the flag.
    EXPECT_EQ(got[1].lParam, MAKELPARAM(MOD_KEYUP, VK_F6));

    // Modifiers must match; a NULL window means the registering thread.
    input::PressKey('9');
    got = Deliver();
    EXPECT_EQ(Messages(got), (std::vector<UINT>{WM_KEYDOWN, WM_CHAR, WM_KEYUP}));
    input::PressKey('9', MOD_SHIFT);
    got = Deliver();
    // Counts instead of comparing the whole list, so key messages of the Shift key itself do not
    // matter.
    int hotKeys = 0, nines = 0;
    for (const Got& g : got) {
        if (g.msg == WM_HOTKEY) {
            ++hotKeys;
            // A thread hot key names no window, so it has to be picked up in the message loop;
            // dispatching it reaches no procedure.
            EXPECT_EQ(g.hwnd, nullptr);
            EXPECT_EQ(g.wParam, 8u);
            EXPECT_EQ(g.lParam, MAKELPARAM(MOD_SHIFT, '9'));
        }
        if (g.msg == WM_KEYDOWN && g.wParam == '9') ++nines;
    }
    EXPECT_EQ(hotKeys, 1);
    EXPECT_EQ(nines, 0);

    // Unregistered, the key is the focus window's again; a destroyed window
    // takes its hot keys with it.
    EXPECT_TRUE(UnregisterHotKey(frame, 0xC001));
    EXPECT_FALSE(UnregisterHotKey(frame, 0xC001));
    input::PressKey(VK_F5);
    EXPECT_EQ(Messages(Deliver()), (std::vector<UINT>{WM_KEYDOWN, WM_KEYUP}));
    HWND owner = MakeAt(nullptr, nullptr, WS_POPUP, RECT{0, 0, 1, 1});
    ASSERT_TRUE(RegisterHotKey(owner, 1, 0, VK_F8));
    DestroyWindow(owner);
    // This would fail as already registered if the destroyed owner still held F8.
    EXPECT_TRUE(RegisterHotKey(right, 1, 0, VK_F8));
    // This registration belongs to the thread, so destroying the frame in TearDown would not end
    // it.
    UnregisterHotKey(nullptr, 8);
}

TEST_F(Input, TapsGoToTheUppermostWindowUnderThePointInClientCoordinates) {
    input::Tap(50, 50);  // where both children overlap
    auto got = Deliver();
    ASSERT_EQ(Messages(got), (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP}));
    EXPECT_EQ(got[0].hwnd, left);
    // `left` starts at (10,10), so screen point (50,50) becomes 50 - 10 = 40 on both axes.
    EXPECT_EQ(got[0].lParam, MAKELPARAM(40, 40));
    EXPECT_EQ(got[0].wParam, MK_LBUTTON);
    // The button is already up when WM_LBUTTONUP is made, so MK_LBUTTON is gone from the flags.
    EXPECT_EQ(got[1].wParam, 0u);
    input::Tap(90, 90);
    got = Deliver();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].hwnd, right);
    // `right` starts at (40,40): 90 - 40 = 50.
    EXPECT_EQ(got[0].lParam, MAKELPARAM(50, 50));
    // Inside the frame but left of both children, whose smallest x is 10.
    input::Tap(5, 110);
    got = Deliver();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].hwnd, frame);
    // A disabled child leaves the tap to its parent.
    EnableWindow(left, FALSE);
    input::Tap(20, 20);
    got = Deliver();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].hwnd, frame);
    EXPECT_EQ(got[0].lParam, MAKELPARAM(20, 20));
    EXPECT_EQ(WindowFromPoint(POINT{20, 20}), frame);
    EXPECT_EQ(ChildWindowFromPoint(frame, POINT{20, 20}), left);  // finds disabled ones
}

TEST_F(Input, TheCaptureTakesTheStylusWhereverItIs) {
    SetCapture(right);
    // This point lies over `left` and outside `right`, so only the capture can send it to `right`.
    input::MouseDown(20, 20);
    input::MouseMove(21, 22);
    input::MouseMove(30, 30);  // moves not taken yet are merged
    input::MouseUp(200, 5);
    auto got = Deliver();
    ASSERT_EQ(Messages(got), (std::vector<UINT>{WM_LBUTTONDOWN, WM_MOUSEMOVE, WM_LBUTTONUP}));
    for (const Got& g : got) EXPECT_EQ(g.hwnd, right);
    // 20 - 40 = -20. The casts to WORD keep each negative coordinate within its own half of
    // lParam.
    EXPECT_EQ(got[0].lParam, MAKELPARAM(static_cast<WORD>(-20), static_cast<WORD>(-20)));
    // Of the two merged moves the last position counts: 30 - 40 = -10.
    EXPECT_EQ(got[1].lParam, MAKELPARAM(static_cast<WORD>(-10), static_cast<WORD>(-10)));
    EXPECT_EQ(got[1].wParam, MK_LBUTTON);
    EXPECT_EQ(GET_X_LPARAM(got[2].lParam), 160);
    // 5 - 40 = -35. GET_Y_LPARAM keeps the sign, where HIWORD would give 65501.
    EXPECT_EQ(GET_Y_LPARAM(got[2].lParam), -35);
    ReleaseCapture();
    input::Tap(20, 20);
    got = Deliver();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].hwnd, left);
}

TEST_F(Input, ATapActivatesItsTopLevelWindow) {
    HWND other = MakeAt(nullptr, nullptr, WS_POPUP | WS_VISIBLE, RECT{150, 150, 200, 200});
    Deliver();
    // Confirms the starting point: the newer window is active, so the tap below has something to
    // change.
    EXPECT_EQ(GetActiveWindow(), other);
    input::Tap(20, 20);
    auto got = Deliver();
    EXPECT_EQ(GetActiveWindow(), frame);
    // The tap that activates the window is not used up by it; press and release still reach the
    // child.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].hwnd, left);
    DestroyWindow(other);
}

TEST(InputDoubleTap, ClassesWithDoubleClicksGetThem) {
    WNDCLASS wc{};
    // Without this style the second press would arrive as another WM_LBUTTONDOWN.
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = L"OswmDouble";
    ASSERT_NE(RegisterClass(&wc), 0);
    HWND hwnd = CreateWindowEx(0, L"OswmDouble", L"", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr, nullptr,
                               nullptr);
    testwin::ManualClock clock;
    Deliver();
    input::Tap(10, 10);
    // The clock has not moved and the point is one pixel off, so this still pairs with the first
    // tap.
    input::Tap(11, 10);
    // Goes past the double-click time, so the next press counts as a first one again.
    oslayer::clock::Advance(1000);
    input::Tap(11, 10);
    EXPECT_EQ(Messages(Deliver()), (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP,
                                                      WM_LBUTTONDOWN, WM_LBUTTONUP}));
    DestroyWindow(hwnd);
}

TEST(InputScrollBar, TapsOnTheBarScrollAndTheBarLeavesWhenNotNeeded) {
    HWND hwnd = MakeAt(nullptr, nullptr, WS_POPUP | WS_VISIBLE | WS_VSCROLL, RECT{0, 0, 100, 100});
    Deliver();
    RECT rc;
    GetClientRect(hwnd, &rc);
    EXPECT_EQ(rc.right, 100 - GetSystemMetrics(SM_CXVSCROLL));
    // Range 0 to 99 with a page of 10 and position 30. The highest reachable position is 99 - 10 +
    // 1 = 90.
    SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 99, 10, 30, 0};
    EXPECT_EQ(SetScrollInfo(hwnd, SB_VERT, &si, TRUE), 30);
    const int x = 100 - GetSystemMetrics(SM_CXVSCROLL) / 2;
    input::Tap(x, 95);  // the down arrow
    input::Tap(x, 2);   // the up arrow
    auto got = Deliver();
    // Each tap gives a line request and SB_ENDSCROLL, and no mouse message for the window.
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].msg, WM_VSCROLL);
    EXPECT_EQ(LOWORD(got[0].wParam), SB_LINEDOWN);
    EXPECT_EQ(LOWORD(got[1].wParam), SB_ENDSCROLL);
    EXPECT_EQ(LOWORD(got[2].wParam), SB_LINEUP);
    // The position is the window's to move; out of range it is clamped.
    EXPECT_EQ(SetScrollPos(hwnd, SB_VERT, 500, TRUE), 30);
    EXPECT_EQ(GetScrollPos(hwnd, SB_VERT), 90);
    // A page of 10 covers the whole range 0 to 5, so there is nothing to scroll: the bar goes, its
    // style bit is cleared and the client area regains the full 100.
    si = SCROLLINFO{sizeof si, SIF_RANGE | SIF_PAGE, 0, 5, 10, 0, 0};
    SetScrollInfo(hwnd, SB_VERT, &si, TRUE);
    GetClientRect(hwnd, &rc);
    EXPECT_EQ(rc.right, 100);
    EXPECT_EQ(GetWindowLong(hwnd, GWL_STYLE) & WS_VSCROLL, 0);
    DestroyWindow(hwnd);
}

}  // namespace
